// The tree builder and the nodes' structure and texts. Tokens become nodes
// in order; operators are then bound level by level (2 binds tightest, 8
// loosest), each level in one left-to-right pass, so operators of one level
// associate from the left. NOT (level 6) takes only the node to its right.
//
// Depth is tracked on every node as it is made, and nested compilations
// are counted, so no input can build a tree that later overflows the stack
// when it is evaluated, printed or freed.
#include <charconv>
#include <cmath>

#include "dbase/base/dates.h"
#include "dbase/base/errors.h"
#include "dbase/expr/expression.h"
#include "dbase/expr/expr_impl.h"

namespace {

// Raises the one generic "Expression cannot be evaluated" error, used here for too deep a tree,
// too much nesting and tokens that do not reduce to one node.
[[noreturn]] void CannotEvaluate() { XbRaise<EXbaseExpression>(xbmExprCannotEvaluate); }

// Called right after each node that can add depth is built, so an over-deep tree is refused while
// it is being made, before any recursive walk over it.
void CheckDepth(int depth) {
  if (depth > kMaxTreeDepth) CannotEvaluate();
}

// Counts one level of nesting for its lifetime; the destructor gives the level back even when the
// compilation inside throws.
struct NestingGuard {
  explicit NestingGuard(int& count) : n(count) { ++n; }
  ~NestingGuard() { --n; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;
  int& n;
};

}  // namespace

// Lower levels bind tighter; BuildTree runs its passes only for levels 2 to 8, so a code given 0
// here is never bound.
int OperatorLevel(int code) {
  switch (code) {
    case opPower: return 2;
    case opMultiply:
    case opDivide: return 3;
    case opPlus:
    case opMinus: return 4;
    case opEqual:
    case opNotEqual:
    case opGreater:
    case opLess:
    case opGreaterEqual:
    case opLessEqual:
    case opContains:
    case opExactlyEqual: return 5;
    case opNot: return 6;
    case opAnd: return 7;
    case opOr: return 8;
    default: return 0;
  }
}

// Shared by the operator's node text and its error messages; ExpressionText joins these with no
// spaces, so A plus B prints as "A+B".
const char* OperatorDisplayText(int code) {
  switch (code) {
    case opEqual: return "=";
    case opNotEqual: return "#";
    case opGreater: return ">";
    case opLess: return "<";
    case opGreaterEqual: return ">=";
    case opLessEqual: return "<=";
    case opContains: return "in string";
    case opExactlyEqual: return "exactly equal";
    case opPlus: return "+";
    case opMinus: return "-";
    case opMultiply: return "*";
    case opDivide: return "/";
    case opPower: return "^";
    case opAnd: return ".AND.";
    case opOr: return ".OR.";
    case opNot: return ".NOT.";
    default: return "";
  }
}

// --- TxbExpBaseObject ------------------------------------------------------

TxbExpBaseObject::TxbExpBaseObject(ExpressionNodeKind kind, ExpressionValueType type)
    : kind_(kind), valueType_(type) {}

TxbExpBaseObject::~TxbExpBaseObject() = default;

AnsiString TxbExpBaseObject::NodeText() const { return AnsiString(); }

int TxbExpBaseObject::SourceId() const { return -1; }

// In-order walk: left text, own text, right text. Function and container nodes override it because
// their parts are not only left_ and right_.
AnsiString TxbExpBaseObject::ExpressionText() const {
  AnsiString text;
  if (left_) text += left_->ExpressionText();
  text += NodeText();
  if (right_) text += right_->ExpressionText();
  return text;
}

// Collects the text of each node whose SourceId matches, each followed by ';', in left-to-right
// order, with repeats kept: A+B*A gives "A;B;A;".
AnsiString TxbExpBaseObject::VariableNames(int sourceId) const {
  AnsiString names;
  if (left_) names += left_->VariableNames(sourceId);
  if (SourceId() == sourceId) {
    names += NodeText();
    names += ';';
  }
  if (right_) names += right_->VariableNames(sourceId);
  return names;
}

// Nodes with no value of their own give an empty value of unknown type.
void TxbExpBaseObject::Evaluate(Variant& value, ExpressionValueType& type) {
  value.Clear();
  type = etUnknown;
}

// Depths are read before the pointers are moved away; a node with no children gets depth 1, one
// over a leaf and a depth-3 subtree gets 4.
void TxbExpBaseObject::SetChildren(std::unique_ptr<TxbExpBaseObject> left,
                                   std::unique_ptr<TxbExpBaseObject> right) {
  int below = 0;
  if (left) below = left->Depth();
  if (right) below = std::max(below, right->Depth());
  depth_ = below + 1;
  left_ = std::move(left);
  right_ = std::move(right);
}

// --- TxbExpContainer -------------------------------------------------------

TxbExpContainer::TxbExpContainer(std::unique_ptr<TxbExpBaseObject> subTree)
    : TxbExpBaseObject(enContainer, subTree ? subTree->ValueType() : etEmpty) {
  // The inner tree hangs on the right with no left child; a null tree leaves the type etEmpty and
  // the depth 1.
  SetChildren(nullptr, std::move(subTree));
}

// The texts below are built by appending: "(" + text + ")" trips a false
// -Wrestrict of GCC 12 at -O3.
static AnsiString Enclosed(char open, const AnsiString& text, char close) {
  AnsiString out(1, open);
  out += text;
  out += close;
  return out;
}

AnsiString TxbExpContainer::NodeText() const {
  // An empty container prints as "()".
  return Enclosed('(', right_ ? right_->ExpressionText() : AnsiString(), ')');
}

// Overridden so the inner text is printed once: the base walk would add right_'s text again after
// the parenthesised one.
AnsiString TxbExpContainer::ExpressionText() const { return NodeText(); }

// --- TxbExpFunction --------------------------------------------------------

TxbExpFunction::TxbExpFunction(TxbExpHandler* handler, TxbUserDefFunction* function, AnsiString name,
                               std::vector<std::unique_ptr<TxbExpBaseObject>> arguments)
    : TxbExpBaseObject(enFunction, etUnknown),
      handler_(handler),
      function_(function),
      name_(std::move(name)),
      arguments_(std::move(arguments)) {
  // Arguments live only in arguments_, not in left_ or right_, so the depth is taken over them
  // here, and text and variable walks are overridden to visit them.
  int below = 0;
  for (const auto& argument : arguments_) below = std::max(below, argument->Depth());
  depth_ = below + 1;
}

TxbExpFunction::~TxbExpFunction() = default;

AnsiString TxbExpFunction::NodeText() const { return name_; }

// Arguments are joined by bare commas: a call of LEFT with NAME and 3 prints "LEFT(NAME,3)", the
// name being the upper-cased one MakeFunction stored.
AnsiString TxbExpFunction::ExpressionText() const {
  AnsiString text = name_ + "(";
  for (std::size_t i = 0; i < arguments_.size(); ++i) {
    if (i > 0) text += ',';
    text += arguments_[i]->ExpressionText();
  }
  text += ')';
  return text;
}

// The base call covers the node itself; the arguments follow in order.
AnsiString TxbExpFunction::VariableNames(int sourceId) const {
  AnsiString names = TxbExpBaseObject::VariableNames(sourceId);
  for (const auto& argument : arguments_) names += argument->VariableNames(sourceId);
  return names;
}

// An index outside the arguments gives null, which ArgumentValue reads as an empty value.
TxbExpBaseObject* TxbExpFunction::Argument(int index) const {
  if (index < 0 || index >= ArgumentCount()) return nullptr;
  return arguments_[static_cast<std::size_t>(index)].get();
}

// --- TxbExpFieldvar --------------------------------------------------------

TxbExpFieldvar::TxbExpFieldvar(TxbUserDefFieldVar* variable)
    : TxbExpBaseObject(enVariable, etUnknown), variable_(variable) {
  // The variable's width is taken once, at construction; NoteOperand folds it into the handler's
  // widest operand.
  width_ = variable->Width();
}

AnsiString TxbExpFieldvar::NodeText() const { return variable_->FirstName(); }

int TxbExpFieldvar::SourceId() const { return variable_->SourceId(); }

// --- TxbExpOperator --------------------------------------------------------

TxbExpOperator::TxbExpOperator(int code, const TxbMatchSettings& settings)
    : TxbExpBaseObject(enUnboundOperator, etUnknown),
      code_(code),
      level_(OperatorLevel(code)),
      settings_(settings) {}

AnsiString TxbExpOperator::NodeText() const { return OperatorDisplayText(code_); }

// Binding turns the kind from unbound to bound, so later passes of BuildTree treat this operator
// as an operand and never bind it again.
void TxbExpOperator::Bind(std::unique_ptr<TxbExpBaseObject> left,
                          std::unique_ptr<TxbExpBaseObject> right) {
  SetChildren(std::move(left), std::move(right));
  kind_ = enOperator;
}

// --- Literals --------------------------------------------------------------

TxbExpTextLit::TxbExpTextLit(AnsiString text)
    : TxbExpBaseObject(enTextLiteral, etText), text_(std::move(text)) {
  width_ = static_cast<int32_t>(std::min<std::size_t>(text_.size(), INT32_MAX));
}

AnsiString TxbExpTextLit::NodeText() const { return Enclosed('"', text_, '"'); }

TxbExpNumLit::TxbExpNumLit(std::string_view text) : TxbExpBaseObject(enNumberLiteral, etNumber) {
  width_ = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  // Decimals count every character after the first point: "12.50" gives 2, "7" gives none, so
  // NodeText can print the literal with the same decimals.
  std::size_t point = text.find('.');
  if (point != std::string_view::npos)
    decimals_ = static_cast<int32_t>(std::min<std::size_t>(text.size() - point - 1, INT32_MAX));

  // Sign, digits, at most one point, at least one digit; anything else
  // (and a value beyond the double range) is no valid number and reads 0.
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // find and rfind agree only when there is no point or exactly one: "1.2.3" fails and reads 0, as
  // does "." for want of a digit.
  bool valid = digits.find_first_of("0123456789") != std::string_view::npos &&
               digits.find('.') == digits.rfind('.');
  if (valid) {
    double v = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v,
                                     std::chars_format::fixed);
    // The whole text must be consumed in fixed notation: "-3.25" gives -3.25, while "1e5" or "12x"
    // stop early and keep the value 0.
    if (ec == std::errc() && end == digits.data() + digits.size() && std::isfinite(v))
      value_ = negative ? -v : v;
  }
}

// Prints back through FormatFixedNumber with the literal's own decimals: "1.50" stays "1.50",
// "007" becomes "7".
AnsiString TxbExpNumLit::NodeText() const { return FormatFixedNumber(value_, decimals_); }

TxbExpDateLit::TxbExpDateLit(std::string_view text) : TxbExpBaseObject(enDateLiteral, etDate) {
  width_ = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  // A literal that is no date is no date, as CTOD of such a text.
  try {
    day_ = DbfDate().TextToJulian(text);
  } catch (const EConvertError&) {
    day_ = 0;
  }
}

AnsiString TxbExpDateLit::NodeText() const { return Enclosed('{', DbfDate().JulianToDisplay(day_), '}'); }

TxbExpBlnLit::TxbExpBlnLit(bool value) : TxbExpBaseObject(enLogicalLiteral, etBoolean), value_(value) {}

AnsiString TxbExpBlnLit::NodeText() const { return value_ ? ".T." : ".F."; }

// --- TxbExpHandler: compilation --------------------------------------------

TxbExpHandler::TxbExpHandler(TxbExpUserLink* link, bool sqlWildcards, std::string_view text)
    : link_(link) {
  // SQL-style matching swaps the wildcard characters for '%' and '_'; otherwise settings_ keeps
  // its own defaults.
  if (sqlWildcards) {
    settings_.wildcardAny = '%';
    settings_.wildcardOne = '_';
  }
  SetExpression(text);
}

TxbExpHandler::~TxbExpHandler() = default;

// All compiled state is dropped first, so a failed or empty compile never leaves the previous tree
// or typed form in use; empty text leaves root_ null.
void TxbExpHandler::SetExpression(std::string_view text) {
  conditionTest_ = nullptr;
  typedCondition_ = nullptr;
  typed_.reset();
  typedTried_ = false;
  root_.reset();
  maxWidth_ = 0;
  maxDecimals_ = 0;
  operandCount_ = 0;
  resultType_ = etUnknown;
  nesting_ = 0;
  if (text.empty()) return;
  try {
    root_ = Compile(AnsiString(text));
  } catch (...) {
    // Counters partly built by the failed compile are reset before the error goes on to the
    // caller.
    maxWidth_ = 0;
    maxDecimals_ = 0;
    operandCount_ = 0;
    nesting_ = 0;
    throw;
  }
  // Only a static type here; operators, functions and variables report etUnknown until evaluated.
  if (root_) resultType_ = root_->ValueType();
}

std::unique_ptr<TxbExpBaseObject> TxbExpHandler::Compile(AnsiString text) {
  // Containers and function arguments call Compile again, so this guard bounds recursion through
  // nested parentheses and calls, raising once the count passes kMaxNesting.
  NestingGuard guard(nesting_);
  if (nesting_ > kMaxNesting) CannotEvaluate();
  std::vector<ExpressionToken> tokens = Tokenize(text);
  // The text is freed before building so deep nesting does not hold every level's copy of its
  // source at once.
  AnsiString().swap(text);  // the tokens hold what is still needed
  return BuildTree(tokens);
}

// The global registry is searched first, so a global variable hides a link variable of the same
// name.
TxbUserDefFieldVar* TxbExpHandler::LookupVariable(std::string_view upperName) const {
  if (TxbFieldVarReg* global = GlobalFieldVarReg()) {
    if (TxbUserDefFieldVar* v = global->Find(upperName)) return v;
  }
  return link_ ? link_->FindVariable(upperName) : nullptr;
}

// Every operand is counted; widths come from variables and number literals, decimals from number
// literals only: PRICE*1.175 raises maxDecimals_ to 3.
void TxbExpHandler::NoteOperand(const TxbExpBaseObject& node) {
  ++operandCount_;
  if (node.Kind() == enVariable || node.Kind() == enNumberLiteral) {
    maxWidth_ = std::max(maxWidth_, static_cast<int>(node.Width()));
  }
  if (node.Kind() == enNumberLiteral) {
    maxDecimals_ = std::max(maxDecimals_, static_cast<int>(node.Decimals()));
  }
}

// Lookup order: global functions, the link's own, then the link's fallback for unknown names;
// nothing found raises xbmNoFunction. The call counts as one operand but adds no width.
std::unique_ptr<TxbExpBaseObject> TxbExpHandler::MakeFunction(ExpressionToken& token) {
  AnsiString name = UpperCase(token.text);
  TxbUserDefFunction* function = nullptr;
  if (TxbFunctionReg* global = GlobalFunctionReg()) function = global->Find(name);
  if (function == nullptr && link_ != nullptr) function = link_->FindFunction(name);
  if (function == nullptr && link_ != nullptr) function = link_->UnknownFunction(name);
  if (function == nullptr) XbRaise<EXbaseExpression>(xbmNoFunction, name);
  ++operandCount_;

  // Each argument is a nested compilation of its own, counted by Compile.
  std::vector<std::unique_ptr<TxbExpBaseObject>> arguments;
  std::vector<AnsiString> texts = SplitExpressionArguments(token.arguments);
  AnsiString().swap(token.arguments);
  for (auto& text : texts) {
    std::unique_ptr<TxbExpBaseObject> argument = Compile(std::move(text));
    // An argument that compiles to no tree is dropped, so ArgumentCount counts only arguments with
    // a tree.
    if (argument) arguments.push_back(std::move(argument));
  }
  auto node = std::make_unique<TxbExpFunction>(this, function, std::move(name), std::move(arguments));
  CheckDepth(node->Depth());
  return node;
}

std::unique_ptr<TxbExpBaseObject> TxbExpHandler::BuildTree(std::vector<ExpressionToken>& tokens) {
  std::vector<std::unique_ptr<TxbExpBaseObject>> nodes;
  nodes.reserve(tokens.size());
  for (ExpressionToken& token : tokens) {
    std::unique_ptr<TxbExpBaseObject> node;
    switch (token.code) {
      case tkFunction:
        node = MakeFunction(token);
        break;
      case tkContainer:
        // The parenthesised text becomes a nested compilation; its depth is checked once the
        // container wraps it.
        node = std::make_unique<TxbExpContainer>(Compile(std::move(token.text)));
        CheckDepth(node->Depth());
        break;
      case tkVariable: {
        // Without a link no lookup is made at all, global variables included, so every variable
        // raises xbmUnknownVariable.
        TxbUserDefFieldVar* variable = link_ ? LookupVariable(token.text) : nullptr;
        if (variable == nullptr) XbRaise<EXbaseExpression>(xbmUnknownVariable, token.text);
        node = std::make_unique<TxbExpFieldvar>(variable);
        NoteOperand(*node);
        break;
      }
      case tkText:
        node = std::make_unique<TxbExpTextLit>(std::move(token.text));
        NoteOperand(*node);
        break;
      case tkDate:
        node = std::make_unique<TxbExpDateLit>(token.text);
        NoteOperand(*node);
        break;
      case tkNumber:
        node = std::make_unique<TxbExpNumLit>(token.text);
        NoteOperand(*node);
        break;
      case tkLogical:
        // Only the exact text ".T." gives true; any other logical token gives false.
        node = std::make_unique<TxbExpBlnLit>(token.text == ".T.");
        NoteOperand(*node);
        break;
      default:
        node = std::make_unique<TxbExpOperator>(token.code, settings_);
        break;
    }
    nodes.push_back(std::move(node));
  }

  // Levels without an operator need no pass.
  bool present[9] = {};
  for (const auto& node : nodes) {
    if (node->Kind() == enUnboundOperator) present[static_cast<TxbExpOperator*>(node.get())->Level()] = true;
  }
  // Passes stop early once a single node is left.
  for (int level = 2; level <= 8 && nodes.size() > 1; ++level) {
    if (!present[level]) continue;
    std::vector<std::unique_ptr<TxbExpBaseObject>> bound;
    bound.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      auto* op = nodes[i]->Kind() == enUnboundOperator ? static_cast<TxbExpOperator*>(nodes[i].get())
                                                        : nullptr;
      if (op == nullptr || op->Level() != level) {
        bound.push_back(std::move(nodes[i]));
        continue;
      }
      std::unique_ptr<TxbExpBaseObject> self = std::move(nodes[i]);
      std::unique_ptr<TxbExpBaseObject> left;
      // The left operand is the last node already kept, which may be an operator bound earlier in
      // this pass: A-B-C binds A-B first, then that node becomes the left of the second minus,
      // giving (A-B)-C. NOT takes no left operand.
      if (level != 6 && !bound.empty()) {
        left = std::move(bound.back());
        bound.pop_back();
      }
      std::unique_ptr<TxbExpBaseObject> right;
      // The right operand is the next raw node, skipped past with ++i; at either end an operand
      // stays null and evaluation later raises xbmTargetValueMissing.
      if (i + 1 < nodes.size()) right = std::move(nodes[++i]);
      op->Bind(std::move(left), std::move(right));
      CheckDepth(op->Depth());
      bound.push_back(std::move(self));
    }
    nodes = std::move(bound);
  }

  // Text with no tokens compiles to no tree.
  if (nodes.empty()) return nullptr;
  // Leftover nodes mean operands with no operator between them, as in "A B", which raises.
  if (nodes.size() != 1) CannotEvaluate();
  return std::move(nodes.front());
}

// --- TxbExpHandler: queries ------------------------------------------------

AnsiString TxbExpHandler::ExpressionText() const {
  return root_ ? root_->ExpressionText() : AnsiString();
}

AnsiString TxbExpHandler::VariableNames(int sourceId) const {
  return root_ ? root_->VariableNames(sourceId) : AnsiString();
}

ExpressionValueType TxbExpHandler::ArgumentValue(TxbExpFunction& node, int index,
                                                 ExpressionValueType expected, Variant& value) {
  ExpressionValueType type = etEmpty;
  if (TxbExpBaseObject* argument = node.Argument(index)) {
    argument->Evaluate(value, type);
  } else {
    value.Clear();
  }
  // A missing argument keeps type etEmpty and fails unless any type is accepted; number, date and
  // datetime types pass for one another where IsNumericType allows. The message gives a 1-based
  // index.
  if (expected != etAny && type != expected && !(IsNumericType(type) && IsNumericType(expected))) {
    XbRaise<EXbaseExpression>(xbmArgumentNeeded, ExpressionTypeName(expected), index + 1,
                              node.NodeText());
  }
  return type;
}

int TxbExpHandler::ArgumentWidth(const TxbExpFunction& node, int index) const {
  const TxbExpBaseObject* argument = node.Argument(index);
  // A missing argument counts as 10 wide.
  return argument ? argument->Width() : 10;
}

TxbExpUserLink* TxbExpHandler::NodeLink(const TxbExpFunction& node) const {
  // The link of the handler that built the function node, or this handler's own link when the node
  // has none.
  return node.Handler() ? node.Handler()->Link() : link_;
}
