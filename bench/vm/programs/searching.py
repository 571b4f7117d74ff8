def main():
    text, count = "the quick brown fox jumps over the lazy dog " * 20, 0
    for _ in range(80000):
        found = -1
        while True:
            found = text.find("the", found + 1)
            count += 1
            if found < 0:
                break
    print(count)


main()
