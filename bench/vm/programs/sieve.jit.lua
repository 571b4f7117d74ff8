local LIMIT = 100000
local is_prime, count = {0}, 0
for _ = 1, 100 do
    for i = 2, LIMIT do is_prime[i] = 1 end
    for i = 2, LIMIT do
        if is_prime[i] == 1 then
            count = count + 1
            for multiple = i + i, LIMIT, i do is_prime[multiple] = 0 end
        end
    end
end
print(count)
