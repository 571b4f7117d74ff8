local function grade(score, low, high)
    if score < low then return 0 end
    if score >= high then
        return score - high + 2
    elseif score % 2 == 0 then
        return 1
    end
    return score % 10
end

local sum = 0
for i = 1, 10000000 do sum = (sum + grade(i % 1000, 250, 750)) % 1000003 end
print(sum)
