def main():
    total = 0
    for number in range(1, 10001):
        line = ""
        for i in range(1, 101):
            line += str(i * number) + ","
            line += chr(97 + i % 26)
        total += len(line)
    print(total)


main()
