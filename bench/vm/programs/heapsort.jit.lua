local COUNT = 300000

local function swap(a, i, j) a[i], a[j] = a[j], a[i] end

local function sift(a, root, last)
    while 2 * root <= last do
        local child = 2 * root
        if child < last and a[child] < a[child + 1] then child = child + 1 end
        if a[root] >= a[child] then return end
        swap(a, root, child)
        root = child
    end
end

local numbers, seed, sum = {}, 0, 0
for i = 1, COUNT do
    seed = (seed * 421 + 54773) % 259200
    numbers[i] = seed
end
for i = math.floor(COUNT / 2), 1, -1 do sift(numbers, i, COUNT) end
for i = COUNT, 2, -1 do
    swap(numbers, 1, i)
    sift(numbers, 1, i - 1)
end
for i = 1, COUNT do sum = (sum * 31 + numbers[i]) % 1000003 end
print(sum)
