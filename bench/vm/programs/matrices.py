N = 280


def main():
    a = [[float((i + j) % 10) for j in range(1, N + 1)] for i in range(1, N + 1)]
    b = [[float((i * j) % 7) for j in range(1, N + 1)] for i in range(1, N + 1)]
    c = [[0.0] * N for _ in range(N)]
    for i in range(N):
        for j in range(N):
            total = 0.0
            for k in range(N):
                total += a[i][k] * b[k][j]
            c[i][j] = total
    print(int(sum(c[i][i] for i in range(N))))


main()
