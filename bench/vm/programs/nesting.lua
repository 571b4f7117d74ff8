local function twice(x) return x + x end
local function square(x) return x * x end
local function pair(a, b) return (a + b) % 1000003 end

local sum = 0
for i = 1, 5000000 do sum = pair(sum, pair(twice(i % 1000), square(i % 300))) end
print(sum)
