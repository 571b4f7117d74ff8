def main():
    text, total = "the quick brown fox jumps over the lazy dog " * 20, 0
    for _ in range(4000):
        start = 0
        for i in range(len(text)):
            if text[i] == " ":
                word = text[start:i]
                total += len(word) + ord(word[1])
                start = i + 1
    print(total)


main()
