def exchange(low, high):
    if low > high:
        return high, low
    return low, high


def advance(seed, total):
    seed = (seed * 1103 + 12345) % 65536
    return seed, (total + seed) % 1000003


def main():
    seed, total = 1, 0
    for _ in range(4000000):
        seed, total = advance(seed, total)
        a, b = exchange(seed % 1000, total % 1000)
        total = (total + b - a) % 1000003
    print(total)


main()
