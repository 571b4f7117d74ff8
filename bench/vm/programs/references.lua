-- Lua has no reference parameters: each function gives back the values it changes.
local function exchange(low, high)
    if low > high then return high, low end
    return low, high
end

local function advance(seed, total)
    seed = (seed * 1103 + 12345) % 65536
    return seed, (total + seed) % 1000003
end

local seed, total = 1, 0
for _ = 1, 4000000 do
    seed, total = advance(seed, total)
    local a, b = exchange(seed % 1000, total % 1000)
    total = (total + b - a) % 1000003
end
print(total)
