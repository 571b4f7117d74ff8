SIZE = 500


def main():
    inside = 0
    for row in range(1, SIZE + 1):
        y = 2.0 * row / SIZE - 1.0
        for column in range(1, SIZE + 1):
            x = 3.0 * column / SIZE - 2.0
            re, im, rounds = 0.0, 0.0, 0
            while rounds < 100 and re * re + im * im < 4.0:
                re, im = re * re - im * im + x, 2.0 * re * im + y
                rounds += 1
            inside += rounds == 100
    print(inside // 100)


main()
