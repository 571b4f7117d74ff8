LIMIT = 100000


def main():
    is_prime, count = [0] * (LIMIT + 1), 0
    for _ in range(100):
        for i in range(2, LIMIT + 1):
            is_prime[i] = 1
        for i in range(2, LIMIT + 1):
            if is_prime[i] == 1:
                count += 1
                for multiple in range(i + i, LIMIT + 1, i):
                    is_prime[multiple] = 0
    print(count)


main()
