def main():
    total = 0
    for i in range(1, 50000001):
        total += i % 7
    print(total)


main()
