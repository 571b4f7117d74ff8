def grade(score, low, high):
    if score < low:
        return 0
    if score >= high:
        return score - high + 2
    elif score % 2 == 0:
        return 1
    return score % 10


def main():
    total = 0
    for i in range(1, 10000001):
        total = (total + grade(i % 1000, 250, 750)) % 1000003
    print(total)


main()
