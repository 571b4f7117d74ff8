local byte = string.byte

local function weight(n)
    local label = "item-" .. n % 1000 .. "/" .. n % 7
    local size = #label
    local total = size * 3 + byte(label, size)
    return total
end

local sum = 0
for i = 1, 1000000 do sum = (sum + weight(i)) % 1000003 end
print(sum)
