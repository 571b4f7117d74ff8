from math import sqrt

STEPS = 6000000


def main():
    area = 0.0
    for i in range(1, STEPS + 1):
        x = (i - 0.5) / STEPS
        area += sqrt(1.0 - x * x)
    print(int(4000000.0 * area / STEPS))


main()
