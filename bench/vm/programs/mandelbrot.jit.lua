local SIZE = 500
local inside = 0
for row = 1, SIZE do
    local y = 2.0 * row / SIZE - 1.0
    for column = 1, SIZE do
        local x = 3.0 * column / SIZE - 2.0
        local re, im, rounds = 0.0, 0.0, 0
        while rounds < 100 and re * re + im * im < 4.0 do
            re, im = re * re - im * im + x, 2.0 * re * im + y
            rounds = rounds + 1
        end
        if rounds == 100 then inside = inside + 1 end
    end
end
print(math.floor(inside / 100))
