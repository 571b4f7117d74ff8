def smallest_factor(n):
    for d in range(2, 21):
        if n % d == 0:
            return d
    return n % 1000


def main():
    total = 0
    for i in range(2, 4000001):
        total = (total + smallest_factor(i)) % 1000003
    print(total)


main()
