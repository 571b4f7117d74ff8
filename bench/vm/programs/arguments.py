def blend(a, b, c, d, e, f):
    return a * 6 + b * 5 + c * 4 + d * 3 + e * 2 + f


def main():
    total = 0
    for i in range(1, 5000001):
        total = (total + blend(i % 10, i % 11, i % 12, i % 13, i % 14, total % 15)) % 1000003
    print(total)


main()
