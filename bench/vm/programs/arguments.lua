local function blend(a, b, c, d, e, f) return a * 6 + b * 5 + c * 4 + d * 3 + e * 2 + f end

local sum = 0
for i = 1, 5000000 do sum = (sum + blend(i % 10, i % 11, i % 12, i % 13, i % 14, sum % 15)) % 1000003 end
print(sum)
