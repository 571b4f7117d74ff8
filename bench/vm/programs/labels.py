def weight(n):
    label = "item-" + str(n % 1000) + "/" + str(n % 7)
    size = len(label)
    total = size * 3 + ord(label[size - 1])
    return total


def main():
    total = 0
    for i in range(1, 1000001):
        total = (total + weight(i)) % 1000003
    print(total)


main()
