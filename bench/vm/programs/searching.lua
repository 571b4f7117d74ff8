local find, count = string.find, 0
local text = string.rep("the quick brown fox jumps over the lazy dog ", 20)
for _ = 1, 80000 do
    local found = 0
    repeat
        found = find(text, "the", found + 1, true)
        count = count + 1
    until not found
end
print(count)
