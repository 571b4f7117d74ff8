local N = 280
local a, b, c = {}, {}, {}
for i = 1, N do
    a[i], b[i], c[i] = {}, {}, {}
    for j = 1, N do
        a[i][j] = (i + j) % 10 + 0.0
        b[i][j] = (i * j) % 7 + 0.0
    end
end
for i = 1, N do
    for j = 1, N do
        local sum = 0.0
        for k = 1, N do sum = sum + a[i][k] * b[k][j] end
        c[i][j] = sum
    end
end
local sum = 0.0
for i = 1, N do sum = sum + c[i][i] end
print(math.floor(sum))
