local sub, byte, sum = string.sub, string.byte, 0
local text = string.rep("the quick brown fox jumps over the lazy dog ", 20)
for _ = 1, 4000 do
    local start = 1
    for i = 1, #text do
        if sub(text, i, i) == " " then
            local word = sub(text, start, i - 1)
            sum = sum + #word + byte(word, 2)
            start = i + 1
        end
    end
end
print(sum)
