/*
 * Works out the texts of the values window without any widget: the name panel, the rows read from
 * a calculation, its defaults, and the source text that evaluations and drops leave in a row.
 * Token lists count from 1, while the vectors built from them keep the same order from 0.
 * TextLiteral splits a text at its line breaks and has QuotedRun quote the stretches between.
 */
#include "app/values_model.h"

#include <vector>

#include "app/dialog_models.h"
#include "platform/codepage.h"
#include "platform/floattext.h"
#include "runtime/tokens.h"
#include "workspace/calculations.h"
#include "workspace/expressions.h"

namespace torvan {

TNamePanel NamePanelOf(std::string_view expressionName, std::string_view expressionText,
                       bool showComment, std::string_view comment) {
  TNamePanel panel;
  panel.Hint = std::string(expressionName) + " = [ " + std::string(expressionText) + " ]";
  // The length counts the whole hint in bytes: a name of 10, the 7 added characters and a text of
  // 83 make 100, so the panel shows the name alone.
  panel.ShowHint = showComment || panel.Hint.size() >= 100;
  if (showComment) {
    panel.Text = std::string(comment.substr(0, 255));
  } else if (!panel.ShowHint) {
    // A CR becomes a space and an LF is dropped, so a CR LF pair leaves one space.
    for (char c : panel.Hint) {
      if (c == '\r')
        panel.Text += ' ';
      else if (c != '\n')
        panel.Text += c;
    }
  } else {
    panel.Text = std::string(expressionName);
  }
  return panel;
}

namespace {

// One line-break-free run: '...' without "'", else "..." without '"',
// else single-quoted pieces joined with QUOT (the single quote) and
// CHR(34).
std::string QuotedRun(std::string_view run) {
  if (run.find('\'') == std::string_view::npos) return "'" + std::string(run) + "'";
  if (run.find('"') == std::string_view::npos) return "\"" + std::string(run) + "\"";
  std::string out;
  std::string piece;
  auto emit = [&out](const std::string& s) {
    if (!out.empty()) out += " & ";
    out += s;
  };
  // With both quotes present, it's "x" becomes 'it' & QUOT & 's ' & CHR(34) & 'x' & CHR(34).
  for (char c : run) {
    if (c == '\'' || c == '"') {
      if (!piece.empty()) emit("'" + piece + "'");
      piece.clear();
      emit(c == '\'' ? "QUOT" : "CHR(34)");
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) emit("'" + piece + "'");
  return out;
}

} // namespace

std::string TextLiteral(std::string_view text) {
  std::string out;
  std::string run;
  bool first = true;
  auto emit = [&](const std::string& s) {
    if (!first) out += " & ";
    out += s;
    first = false;
  };
  // For example, a, CR, LF, b becomes 'a' & CHR(13) & CHR(10) & 'b'.
  for (char c : text) {
    if (c == '\r' || c == '\n') {
      if (!run.empty()) emit(QuotedRun(run));
      run.clear();
      emit(c == '\r' ? "CHR(13)" : "CHR(10)");
    } else {
      run += c;
    }
  }
  // first is still true here only for an empty text, which has to give '' and not nothing.
  if (!run.empty() || first) emit(QuotedRun(run));
  return out;
}

std::string InPlaceValue(std::string_view result) {
  long double value = 0;
  // The parsed number is just a test; the text itself is returned, so its notation stays.
  if (TryTextToFloat(result, value)) return std::string(result);
  return TextLiteral(result);
}

std::vector<TValueRow> ValueRowsOf(const TCalculation& calculation) {
  std::vector<TValueRow> rows;
  const TTokens& tokens = *calculation.ParamTokens;
  for (int32_t i = 1; i <= tokens.Count(); ++i) {
    std::string value = calculation.ParamText(i).str();
    rows.push_back({tokens.Item(i).Name.str(), value.empty() ? "0" : value});
  }
  return rows;
}

std::vector<std::string> DefaultValuesOf(TCalculation& calculation) {
  std::vector<std::string> values;
  const TExpression* expression = calculation.GetExpression();
  const TTokens& tokens = *calculation.ParamTokens;
  for (int32_t i = 1; i <= tokens.Count(); ++i) {
    std::string value;
    if (expression && expression->ParamTokens) {
      const TTokens& declared = *expression->ParamTokens;
      for (int32_t t = 1; t <= declared.Count(); ++t) {
        const TToken& token = declared.Item(t);
        // Defaults are matched by name, ignoring case, not by position. The first match ends the
        // search, even when it is an object and the row gets "0".
        if (!AnsiSameText(token.Name.view(), tokens.Item(i).Name.view())) continue;
        // An object default (an array) has no text to put in a row.
        if (!TVar::IsObjectKind(token.Value.Kind)) value = token.Value.GetString().str();
        break;
      }
    }
    values.push_back(value.empty() ? "0" : value);
  }
  return values;
}

std::string DropValue(std::string_view oldValue, std::string_view op, std::string_view name) {
  if (op == "R") return SourceName(name);
  // Plain joining, with no parentheses added: "a+b", "*" and Sum give "a+b*Sum".
  return std::string(oldValue) + std::string(op) + SourceName(name);
}

} // namespace torvan
