-- String building: one hundred thousand appends of two characters, kept in
-- a buffer table and joined once (the Lua way of building a long text).
local parts = {}
for i = 1, 100000 do
  parts[#parts + 1] = "x" .. (i % 10)
end
local s = table.concat(parts)
assert(#s == 200000)
print("built")
