-- A counting loop with arithmetic: three million passes.
local s = 0
for i = 1, 3000000 do
  s = s + i * 2 - (i % 7)
end
print(string.format("%.0f", s))
