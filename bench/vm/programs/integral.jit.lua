local STEPS = 6000000
local sqrt, area = math.sqrt, 0.0
for i = 1, STEPS do
    local x = (i - 0.5) / STEPS
    area = area + sqrt(1.0 - x * x)
end
print(math.floor(4000000.0 * area / STEPS))
