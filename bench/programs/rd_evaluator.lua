-- A recursive-descent evaluator: ten arithmetic expressions (+ - * /
-- unary minus and parentheses) tokenised and evaluated 8,000 times each.
-- Every division is exact, so that each value is an integer in every
-- language. The program reports the number of evaluations, the sum of all
-- values and the value of the last one.
local tk, tv = {}, {}
local pos = 1

-- The tokens of s into tk (kind: 0 a number, -1 the end, else the
-- operator's character code) and tv (a number's value).
local function tokenize(s)
  local n, i, m = 0, 1, #s
  while i <= m do
    local c = string.byte(s, i)
    if c >= 48 and c <= 57 then
      local v = 0
      while i <= m do
        c = string.byte(s, i)
        if c < 48 or c > 57 then break end
        v = v * 10 + (c - 48)
        i = i + 1
      end
      n = n + 1
      tk[n] = 0
      tv[n] = v
    elseif c ~= 32 then
      n = n + 1
      tk[n] = c
      i = i + 1
    else
      i = i + 1
    end
  end
  tk[n + 1] = -1
  return n
end

local expr

local function factor()
  local k = tk[pos]
  local v
  if k == 40 then
    pos = pos + 1
    v = expr()
    pos = pos + 1
  elseif k == 45 then
    pos = pos + 1
    v = -factor()
  else
    v = tv[pos]
    pos = pos + 1
  end
  return v
end

local function term()
  local v = factor()
  local k = tk[pos]
  while k == 42 or k == 47 do
    pos = pos + 1
    if k == 42 then v = v * factor() else v = v / factor() end
    k = tk[pos]
  end
  return v
end

expr = function()
  local v = term()
  local k = tk[pos]
  while k == 43 or k == 45 do
    pos = pos + 1
    if k == 43 then v = v + term() else v = v - term() end
    k = tk[pos]
  end
  return v
end

local exprs = {"1 + 2 * 3 - 4", "(1 + 2) * (3 + 4) - 5 * (6 - 7)", "100 / (2 + 3) * 7 - 12 / 4",
               "-(8 - 2 * 3) * -(4 + 5) / 3", "((((1 + 2) * 3 + 4) * 5 + 6) * 7 + 8) * 9",
               "2 * 3 * 4 * 5 / 6 / 2 + 10 - 9 + 8 - 7 + 6", "  42  ",
               "(123 + 456) * 789 - 1000 / (10 * 10)", "1 - (2 - (3 - (4 - (5 - (6 - 7)))))",
               "36 / 6 / 3 * (7 + 8 * (9 - 10 / 5))"}
local total, evals, last = 0, 0, 0
for _ = 1, 8000 do
  for _, src in ipairs(exprs) do
    tokenize(src)
    pos = 1
    last = expr()
    total = total + last
    evals = evals + 1
  end
end
print(string.format("%d %d %d", evals, total, last))
