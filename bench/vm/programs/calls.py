def square(x):
    return x * x


def distance(x, y):
    return square(x) + square(y)


def mix(total, x):
    return (total + distance(x % 100, x % 37)) % 1000003


def main():
    total = 0
    for i in range(1, 3000001):
        total = mix(total, i)
    print(total)


main()
