-- The Lua reference of torvan-bench-sort: the best of five table.sort runs
-- on fresh copies of the numbers and of the texts.
local dir = assert(arg[1], "usage: lua5.4 sort.lua DIR")
local function best(path, convert)
  local data = {}
  for line in io.lines(path) do data[#data + 1] = convert(line) end
  local result = math.huge
  for _ = 1, 5 do
    local copy = table.move(data, 1, #data, 1, {})
    local start = os.clock()
    table.sort(copy)
    result = math.min(result, os.clock() - start)
  end
  return result
end
print(string.format("numbers ms %.3f", best(dir .. "/numbers.txt", tonumber) * 1e3))
print(string.format("texts ms %.3f", best(dir .. "/texts.txt", function(s) return s end) * 1e3))
