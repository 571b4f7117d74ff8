COUNT = 300000


def swap(a, i, j):
    a[i], a[j] = a[j], a[i]


def sift(a, root, last):
    while 2 * root <= last:
        child = 2 * root
        if child < last and a[child] < a[child + 1]:
            child += 1
        if a[root] >= a[child]:
            return
        swap(a, root, child)
        root = child


def main():
    numbers, seed, total = [0], 0, 0
    for _ in range(COUNT):
        seed = (seed * 421 + 54773) % 259200
        numbers.append(seed)
    for i in range(COUNT // 2, 0, -1):
        sift(numbers, i, COUNT)
    for i in range(COUNT, 1, -1):
        swap(numbers, 1, i)
        sift(numbers, 1, i - 1)
    for number in numbers:
        total = (total * 31 + number) % 1000003
    print(total)


main()
