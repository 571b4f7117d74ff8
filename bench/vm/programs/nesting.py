def twice(x):
    return x + x


def square(x):
    return x * x


def pair(a, b):
    return (a + b) % 1000003


def main():
    total = 0
    for i in range(1, 5000001):
        total = pair(total, pair(twice(i % 1000), square(i % 300)))
    print(total)


main()
