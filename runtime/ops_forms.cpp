// Opcodes of FORM variables: building, finding, showing and closing forms,
// their timer and output memo, window handles, and the control-property
// descriptors of form member accesses.
#include "runtime/ops.h"

#include "runtime/errors.h"
#include "runtime/services.h"
#include "runtime/ud_form.h"

namespace torvan {

namespace {

// Carries out the opcodes that work on forms held in script variables. OpFormCreate builds a form
// and registers it under an instance name with the code that owns it; OpFormFind looks such a name
// up and makes a variable refer to the form. Handlers that act on an existing form reach it
// through FormOperand, which raises an error if there is none. Separately, OpSetCtrlValue fills
// the lists in ControlValues, and OpSetRefCtrl stores the address of one in a descriptor.
constexpr const char* kNotInitialized = "Form variable not initialized";
constexpr const char* kInvalidDefinition = "Invalid Form Definition ID";

TUDForm& FormOperand(TCodes& code, TCodeCell* ip) {
  TUDForm* form = TUDForm::Of(*code.Resolved(OperandCell(ip, 1)));
  if (!form) RaiseRuntimeError(kNotInitialized);
  return *form;
}

// The variable an instruction stores into itself (not what a reference it
// holds refers to): a local's frame slot, or the register.
TVar* OwnCell(TCodes& code, TVar* operand) {
  // V1 is a byte offset from the current frame, hence the char pointer arithmetic.
  if (operand->Kind == okFrameSlot)
    return reinterpret_cast<TVar*>(reinterpret_cast<char*>(VMStack.FramePtr) + operand->V1);
  // A register that holds a reference is returned as it is. Following it would make OpFormFind
  // clear the variable referred to.
  if (operand->Kind != vkRef && TCodes::NeedsResolving(operand)) return code.ResolveRef(operand);
  return operand;
}

} // namespace

TCodeCell* OpFormCreate(TCodes& code, TCodeCell* ip) {
  // Declaration order is pop order: the handler is on top of the stack and the form reference at
  // the bottom. Changing the order would mix up the values.
  TPopped handler, caption, centre, id, reference;
  TVar* holder = code.Resolved(OperandCell(ip, 1));
  int32_t definition = 0, program = 0;
  bool parsed = false;
  // A reference that can't be read as text counts as a bad definition, so the script gets one
  // message for both cases.
  try {
    const AnsiString text = reference.value.GetString();
    parsed = text.view().substr(0, 5) == "FORM:" && ParseFormName(text.view(), definition, program);
  } catch (const Exception&) {
    parsed = false;
  }
  if (!parsed) RaiseRuntimeError(kInvalidDefinition);
  TUDForm* form = TUDForm::Of(*holder);
  // A negative definition number asks for the form to be cleared; a variable without a form is
  // left alone. This returns before the owning program is looked up.
  if (definition < 0) {
    if (form) {
      // Clearing the form whose handler runs would free the window under it.
      if (form->InHandler())
        RaiseRuntimeError("Recursive Redefinition of a Form variable is not allowed");
      form->Clear();
    }
    return ip + 2;
  }
  TCodes* owner = TCodes::FindByIdentity(program);
  if (!owner) RaiseRuntimeError(kInvalidDefinition);
  const AnsiString name = id.value.GetString();
  // A name may be reused by the variable that already has it, so a form can be built again in
  // place; in another variable it is an error.
  TVar* other = NamedSlotValue(*owner, name.view());
  if (other && other != holder)
    RaiseRuntimeError("Form Instance ID already used (" + name.str() + ")");
  if (!form) {
    holder->Clear();
    form = TUDForm::Create(*holder);
  }
  form->CreateForm(*owner, definition, handler.value.GetInt(), caption.value.GetString(),
                   centre.value.GetInt() != 0, name);
  // Comes after CreateForm, so a form whose creation raised an error isn't registered.
  form->Registered(*owner, *holder);
  return ip + 2;
}

TCodeCell* OpFormFind(TCodes& code, TCodeCell* ip) {
  const AnsiString name = code.Resolved(OperandCell(ip, 2))->GetString();
  TVar* form = NamedSlotValue(code, name.view());
  if (!form) RaiseRuntimeErrorFmt("FORM ID not found (%s)", name.c_str());
  // The target is the variable itself, so one that already refers to a form is pointed at the new
  // one. If it were the form's own holder, the Clear below would release the form just found.
  TVar* d = OwnCell(code, OperandCell(ip, 1));
  // The variable that holds the form already is it.
  if (d == form) return ip + 3;
  d->Clear();
  d->Text.clear();
  d->SetRef(form);
  return ip + 3;
}

TCodeCell* OpFormShow(TCodes& code, TCodeCell* ip) {
  TPopped top, left, caption;
  FormOperand(code, ip).Show(caption.value.GetString(), left.value.GetInt(), top.value.GetInt());
  return ip + 2;
}

TCodeCell* OpFormClose(TCodes& code, TCodeCell* ip) {
  FormOperand(code, ip).Close(false);
  return ip + 2;
}

TCodeCell* OpFormOutput(TCodes& code, TCodeCell* ip) {
  TPopped name;
  FormOperand(code, ip).SetOutputMemo(name.value.GetString());
  return ip + 2;
}

TCodeCell* OpFormTimer(TCodes& code, TCodeCell* ip) {
  TPopped milliseconds;
  FormOperand(code, ip).SetTimer(milliseconds.value.GetInt());
  return ip + 2;
}

TCodeCell* OpHandle(TCodes& code, TCodeCell* ip) {
  TUDForm& form = FormOperand(code, ip);
  const int64_t handle = form.WindowHandle(code.Resolved(OperandCell(ip, 2))->GetString());
  TVar* result = OperandCell(ip, 3);
  // The register is about to be overwritten by a number, so an object it still holds is released
  // first.
  if (TVar::IsObjectKind(result->Kind)) result->Clear();
  result->SetInt64(handle);
  return ip + 4;
}

TCodeCell* OpSetRefCtrl(TCodes& code, TCodeCell* ip) {
  TVar* descriptor = OperandCell(ip, 1);
  const AnsiString name = code.Resolved(OperandCell(ip, 2))->GetString();
  const int32_t property = code.Resolved(OperandCell(ip, 3))->GetInt();
  const intptr_t list = ip[4];
  descriptor->Text = name;
  descriptor->V2 = property & 0xFF;
  // This is the address of the list, not of its elements, so it stays good when OpSetCtrlValue
  // grows that list. A list number out of range gives 0.
  descriptor->V3 = list >= 0 && static_cast<size_t>(list) < code.ControlValues.size()
                       ? reinterpret_cast<intptr_t>(&code.ControlValues[static_cast<size_t>(list)])
                       : 0;
  return ip + 5;
}

TCodeCell* OpSetCtrlValue(TCodes& code, TCodeCell* ip) {
  const intptr_t list = ip[1], entry = ip[2];
  if (list < 0 || static_cast<size_t>(list) >= code.ControlValues.size() || entry < 0)
    RaiseRuntimeError("Operation not supported");
  std::vector<TVar>& values = code.ControlValues[static_cast<size_t>(list)];
  // Entries may be set in any order: entry 5 in a list of 2 grows it to 6, and entries 2 to 4 hold
  // default values.
  if (values.size() <= static_cast<size_t>(entry)) values.resize(static_cast<size_t>(entry) + 1);
  const TVar* v = code.Resolved(OperandCell(ip, 3));
  // The lists outlive the statement: they keep plain values, never a
  // second holder of an object.
  TVar& slot = values[static_cast<size_t>(entry)];
  if (v->Kind == vkString || v->Kind == vkFloat || v->Kind == vkInt || v->Kind == vkInt64)
    slot = *v;
  else
    slot.SetString(v->GetString());
  return ip + 4;
}

} // namespace torvan
