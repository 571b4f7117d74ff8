local function smallest_factor(n)
    for d = 2, 20 do
        if n % d == 0 then return d end
    end
    return n % 1000
end

local sum = 0
for i = 2, 4000000 do sum = (sum + smallest_factor(i)) % 1000003 end
print(sum)
