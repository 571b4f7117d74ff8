local char, sum = string.char, 0
for pass = 1, 10000 do
    local line = ""
    for i = 1, 100 do
        line = line .. i * pass .. ","
        line = line .. char(97 + i % 26)
    end
    sum = sum + #line
end
print(sum)
