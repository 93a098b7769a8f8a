-- The Lua reference of torvan-bench-array-ops: the best of five runs of
-- each piece of work.
--   sort      10,000 numbers filled and put in order by table.sort with a
--             comparator;
--   printarr  100,000 elements written to /dev/null a line each;
--   clipread  a text of 100,000 lines split into a table of its lines.
local function best(work)
  local result = math.huge
  for _ = 1, 5 do
    local start = os.clock()
    work()
    result = math.min(result, os.clock() - start)
  end
  return result
end

local check
local sort = best(function()
  local n = 10000
  local v = {}
  local x = 1
  for i = 1, n do
    x = (x * 75 + 74) % 65537
    v[i] = x
  end
  table.sort(v, function(a, b) return a < b end)
  check = v[1] .. " " .. v[5000] .. " " .. v[n]
end)

local elements = {}
for i = 1, 100000 do elements[i] = "element " .. i end
local null = assert(io.open("/dev/null", "w"))
local printarr = best(function()
  for i = 1, #elements do
    null:write(elements[i], "\n")
    null:flush()
  end
end)
null:close()

local parts = {}
for i = 1, 100000 do parts[i] = "line " .. i .. "\n" end
local text = table.concat(parts)
local clipread = best(function()
  local lines = {}
  local n = 0
  for line in text:gmatch("([^\n]*)\n") do
    n = n + 1
    lines[n] = line
  end
  assert(n == 100000)
end)

print(string.format("sort ms %.3f", sort * 1e3))
print("sort check " .. check)
print(string.format("printarr ms %.3f", printarr * 1e3))
print(string.format("clipread ms %.3f", clipread * 1e3))
