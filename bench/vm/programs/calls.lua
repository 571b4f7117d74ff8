local function square(x) return x * x end
local function distance(x, y) return square(x) + square(y) end
local function mix(sum, x) return (sum + distance(x % 100, x % 37)) % 1000003 end

local sum = 0
for i = 1, 3000000 do sum = mix(sum, i) end
print(sum)
