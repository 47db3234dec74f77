#!/usr/bin/env python3
"""Builds the operations layer from the soapcpp2 output.

Usage: gen_handlers.py <generated-dir> <output-dir>

Reads enterpriseStub.h, enterpriseServer.cpp and enterpriseClient.cpp of <generated-dir>
and writes into <output-dir>:

  WireServer.cpp   the server dispatcher, with the response fixes below
  WireClient.cpp   the client stubs, with the same fixes
  WireHandlers.h   class WireHandlers: one virtual method per operation, default answer 12
                   (the binding to a context and the faults are in shared/soap/WireHandlers.cpp)
  WireHandlersDefaults.cpp  the default of every method
  WireForwarding.cpp  the service functions that soap_serve calls, forwarding to the
                   handler bound to the context
  WireOperationCases.h  (tests only) one case per operation: send a filled request,
                   receive the response, and a handler that answers with filled values

Response fixes. soapcpp2 2.8 makes the output type of an operation the response element
only when its name carries a namespace prefix; an unprefixed struct or class is wrapped as
<opResponse><param>...</param></opResponse>. The schema wants the type's own element:
<empty/>, <VersionInfo>..., <CSoapUserAccountListResponse><return>..., so the server
writes the output object itself under the type's name and the client reads it from the
response element whatever its name.

Headers. gSOAP answers with the header of the request unless the service function sets
another; the forwarding functions drop it, so an answer carries a header only when the
handler set one.

Encoding style. soapcpp2 sets `soap->encodingStyle = ""` (SOAP encoding) only in the code
of prefixed operations. The unprefixed console operations get the same line, so that
their messages carry SOAP-ENV:encodingStyle like all others, whatever a previous message
left in the context.

Every rewrite checks the shape of the generated code and fails the build when it differs:
a silent no-op would put the wrong wire form back.
"""

import os
import re
import sys


def fail(message):
    sys.stderr.write("gen_handlers.py: " + message + "\n")
    sys.exit(1)


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def write(path, text):
    # Always written (never skipped when unchanged): the build compares the outputs' times
    # with the inputs', and an old output would make it run this script on every build.
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def split_params(text):
    """Splits a parameter list at the commas that are outside template brackets."""
    params, depth, cur = [], 0, ""
    for ch in text:
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        if ch == "," and depth == 0:
            params.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        params.append(cur.strip())
    return params


class Param:
    def __init__(self, text):
        m = re.match(r"^(.*?)(\w+)$", text.strip())
        if not m:
            fail("cannot read parameter '%s'" % text)
        self.text = text.strip()
        self.type = m.group(1).strip()
        self.name = m.group(2)

    def bare_type(self):
        """The type without const, references and pointers, and without struct/class."""
        t = re.sub(r"\bconst\b", "", self.type)
        t = t.replace("&", "").replace("*", "").strip()
        return re.sub(r"^(struct|class)\s+", "", t).strip()


class Operation:
    def __init__(self, name, params):
        self.name = name                  # C name, e.g. Agent__getFile
        self.params = params              # server-side parameters without the soap*
        self.element = None               # request element, e.g. Agent:getFile
        self.send_params = None           # client soap_send_ parameters (request only)
        self.recv_param = None            # client soap_recv_ output parameter
        self.unwrap = None                # output type written as the response element

    @property
    def output(self):
        return self.params[-1]

    @property
    def inputs(self):
        return self.params[:-1]


def parse_types(stub):
    """Struct and class names declared in the generated header: name -> 'struct'/'class'."""
    kinds = {}
    for m in re.finditer(r"^(struct|class) SOAP_CMAC (\w+)", stub, re.M):
        kinds[m.group(2)] = m.group(1)
    return kinds


def parse_operations(stub, server):
    section = stub.find("Server-Side Operations")
    if section < 0:
        fail("no server-side operations in enterpriseStub.h")
    ops = []
    proto = re.compile(r"^\s*SOAP_FMAC5 int SOAP_FMAC6 (\w+)\(struct soap\*(?:, (.*))?\);$", re.M)
    for m in proto.finditer(stub, section):
        name = m.group(1)
        if name.startswith("soap_"):
            continue
        params = [Param(p) for p in split_params(m.group(2) or "")]
        if not params:
            fail("operation %s has no response parameter (one-way)" % name)
        ops.append(Operation(name, params))
    if not ops:
        fail("no operation found in enterpriseStub.h")

    tags = dict((m.group(2), m.group(1)) for m in re.finditer(
        r'if \(!soap_match_tag\(soap, soap->tag, "([^"]+)"\)\)\n\t\treturn soap_serve_(\w+)\(soap\);',
        server))
    for op in ops:
        if op.name not in tags:
            fail("no request element for %s in soap_serve_request" % op.name)
        op.element = tags[op.name]
    if len(tags) != len(ops):
        fail("soap_serve_request dispatches %d elements for %d operations" % (len(tags), len(ops)))

    for op in ops:
        m = re.search(r"SOAP_FMAC5 int SOAP_FMAC6 soap_send_%s\(struct soap \*soap, const char "
                      r"\*soap_endpoint, const char \*soap_action(?:, (.*))?\);" % op.name, stub)
        if not m:
            fail("no soap_send_%s" % op.name)
        op.send_params = [Param(p) for p in split_params(m.group(1) or "")]
        m = re.search(r"SOAP_FMAC5 int SOAP_FMAC6 soap_recv_%s\(struct soap \*soap, (.*)\);" % op.name,
                      stub)
        if not m:
            fail("no soap_recv_%s" % op.name)
        op.recv_param = Param(m.group(1))
    return ops


def choose_unwrapped(ops, kinds):
    for op in ops:
        out = op.output
        t = out.bare_type()
        if t in kinds and "__" not in t:
            if out.type.endswith("&") and "*" not in out.type:
                op.unwrap = (t, kinds[t], "value")
            elif out.type.endswith("*"):
                op.unwrap = (t, kinds[t], "pointer")
            else:
                fail("unexpected output form '%s' of %s" % (out.text, op.name))


def function_block(code, header):
    """Start and end index of the function whose definition begins with header."""
    start = code.find(header)
    if start < 0:
        return None
    end = code.find("\n}\n", start)
    if end < 0:
        fail("end of function not found after '%s'" % header)
    return start, end + 3


def replace_required(block, old, new, what):
    """Replaces every occurrence of old, which must occur."""
    if old not in block:
        fail("%s: expected text not found: %s" % (what, old))
    return block.replace(old, new)


def rewrite_server(server, ops):
    for op in ops:
        header = "SOAP_FMAC5 int SOAP_FMAC6 soap_serve_%s(struct soap *soap)\n{" % op.name
        span = function_block(server, header)
        if not span:
            fail("soap_serve_%s not found" % op.name)
        block = server[span[0]:span[1]]
        if op.unwrap:
            t, kind, form = op.unwrap
            m = re.search(r"\tsoap->error = %s\(soap(?:, .*)?, soap_tmp_(\w+)\.(\w+)\);" % op.name, block)
            if not m:
                fail("soap_serve_%s: handler call with a wrapped output not found" % op.name)
            wrapper, member = m.group(1), m.group(2)
            ptr = ("&soap_tmp_%s.%s" % (wrapper, member)) if form == "value" else \
                  ("soap_tmp_%s.%s" % (wrapper, member))
            old = re.search(r'soap_put_%s\(soap, &soap_tmp_%s, "[^"]+", ""\)' % (wrapper, wrapper), block)
            if not old or block.count(old.group(0)) != 2:
                fail("soap_serve_%s: wrapper output not written twice" % op.name)
            new = ('soap_put_%s(soap, %s, "%s", "")' % (t, ptr, t)) if kind == "struct" else \
                  ('(%s)->soap_put(soap, "%s", "")' % (ptr, t))
            block = block.replace(old.group(0), new)
        if 'soap->encodingStyle = ""' not in block:
            block = replace_required(block, "\tsoap_serializeheader(soap);\n",
                                 '\tsoap->encodingStyle = ""; /* use SOAP encoding style */\n'
                                 "\tsoap_serializeheader(soap);\n", "soap_serve_" + op.name)
        server = server[:span[0]] + block + server[span[1]:]
    return server


def rewrite_client(client, ops):
    for op in ops:
        header = ("SOAP_FMAC5 int SOAP_FMAC6 soap_send_%s(struct soap *soap, const char *soap_endpoint, "
                  "const char *soap_action" % op.name)
        span = function_block(client, header)
        if not span:
            fail("soap_send_%s not found" % op.name)
        block = client[span[0]:span[1]]
        if 'soap->encodingStyle = ""' not in block:
            block = replace_required(block, "\tsoap_begin(soap);\n",
                                 "\tsoap_begin(soap);\n"
                                 '\tsoap->encodingStyle = ""; /* use SOAP encoding style */\n',
                                 "soap_send_" + op.name)
        client = client[:span[0]] + block + client[span[1]:]

        if not op.unwrap:
            continue
        t, kind, form = op.unwrap
        header = "SOAP_FMAC5 int SOAP_FMAC6 soap_recv_%s(struct soap *soap, " % op.name
        span = function_block(client, header)
        if not span:
            fail("soap_recv_%s not found" % op.name)
        block = client[span[0]:span[1]]
        m = re.search(r"\tstruct (\w+) \*soap_tmp_(\w+);\n", block)
        if not m or m.group(1) != m.group(2):
            fail("soap_recv_%s: wrapper variable not found" % op.name)
        wrapper = m.group(1)
        name = op.recv_param.name
        target = ("&" + name) if form == "value" else name
        block = replace_required(block, m.group(0), "", "soap_recv_" + op.name)
        block = replace_required(
            block,
            "\tsoap_tmp_%s = soap_get_%s(soap, NULL, \"\", NULL);\n"
            "\tif (!soap_tmp_%s || soap->error)\n" % (wrapper, wrapper, wrapper),
            "\tif (!soap_get_%s(soap, %s, \"\", NULL) || soap->error)\n" % (t, target),
            "soap_recv_" + op.name)
        if form == "value":
            block = replace_required(block, "\t%s = soap_tmp_%s->%s;\n" % (name, wrapper, name), "",
                                 "soap_recv_" + op.name)
        else:
            block = replace_required(block, "\tif (%s && soap_tmp_%s->%s)\n\t\t*%s = *soap_tmp_%s->%s;\n"
                                 % (name, wrapper, name, name, wrapper, name), "",
                                 "soap_recv_" + op.name)
        if "soap_tmp_" + wrapper in block:
            fail("soap_recv_%s: the wrapper is still used after the rewrite" % op.name)
        client = client[:span[0]] + block + client[span[1]:]
    return client


BANNER = ("/* Generated by gen_handlers.py from the soapcpp2 output of the wire schema.\n"
          "   Do not edit: change the interface headers in shared/soap instead. */\n")


def type_only(param):
    return param.text[:len(param.text) - len(param.name)].rstrip()


def movable(param, kinds):
    t = param.type
    if "*" in t or "&" in t:
        return False
    bare = param.bare_type()
    return bare.startswith("std::") or bare in kinds


def handlers_header(ops):
    lines = [BANNER, "#pragma once\n\n#include \"enterpriseH.h\"\n\n#include <exception>\n\n",
             "// The operations a program serves. soap_serve() hands each request to the handler\n"
             "// object bound to the context (Bind); every operation that a subclass does not\n"
             "// override answers the SOAP fault of error 12 (not implemented), and so does a\n"
             "// context with no handler. An element that names no operation is answered by the\n"
             "// runtime's no-method fault (13).\n"
             "//\n"
             "// The binding is copied with soap_copy(), so a listener binds once and every\n"
             "// per-connection copy serves through the same object: a handler serves several\n"
             "// connections at once and must be safe for that.\n"
             "class WireHandlers\n{\npublic:\n"
             "    WireHandlers() = default;\n"
             "    WireHandlers(const WireHandlers &) = delete;\n"
             "    WireHandlers &operator=(const WireHandlers &) = delete;\n"
             "    virtual ~WireHandlers();\n\n"
             "    // Binds handlers (not owned; may be null) to the context and to every later copy\n"
             "    // of it. Returns SOAP_OK or the runtime's error.\n"
             "    static int Bind(struct soap *soap, WireHandlers *handlers);\n"
             "    // The handler object bound to the context, or null.\n"
             "    static WireHandlers *Bound(struct soap *soap);\n\n"
             "    // Sets the fault that answers a request: the text as fault string, the code in\n"
             "    // the detail element (<errorcode>). Returns SOAP_FAULT, the value a service\n"
             "    // function returns so that soap_serve() sends the fault.\n"
             "    static int Fault(struct soap *soap, const char *text, int code);\n"
             "    // The answer of an operation that this program does not serve.\n"
             "    static int NotImplemented(struct soap *soap, const char *element);\n"
             "    // The answer when a handler let an exception escape.\n"
             "    static int Failed(struct soap *soap, const char *element, std::exception_ptr failure);\n\n"]
    for op in ops:
        lines.append("    // %s\n" % op.element)
        lines.append("    virtual int %s(%s);\n" % (
            op.name, ", ".join(["struct soap *soap"] + [p.text for p in op.params])))
    lines.append("};\n")
    return "".join(lines)


def handlers_source(ops):
    lines = [BANNER, "#include \"WireHandlers.h\"\n\n"]
    for op in ops:
        lines.append("int WireHandlers::%s(%s)\n{\n    return NotImplemented(soap, \"%s\");\n}\n\n" % (
            op.name, ", ".join(["struct soap *soap"] + [type_only(p) for p in op.params]), op.element))
    return "".join(lines)


def forwarding_source(ops, kinds):
    lines = [BANNER,
             "// The service functions that the generated soap_serve() calls: each hands the\n"
             "// request to the handler object bound to the context. The answer carries a SOAP\n"
             "// header only when the handler set one of its own: gSOAP would otherwise echo the\n"
             "// request's header (an agent's GUID, a session key) back to the caller.\n\n"
             "#include \"WireHandlers.h\"\n\n#include <utility>\n\n"]
    for op in ops:
        args = ", ".join(["soap"] + [("std::move(%s)" % p.name) if movable(p, kinds) else p.name
                                     for p in op.params])
        lines.append(
            "SOAP_FMAC5 int SOAP_FMAC6 %s(%s)\n{\n"
            "    const struct SOAP_ENV__Header *wireRequestHeader = soap->header;\n"
            "    int wireResult;\n"
            "    if (WireHandlers *handlers = WireHandlers::Bound(soap)) {\n"
            "        try {\n"
            "            wireResult = handlers->%s(%s);\n"
            "        } catch (...) {\n"
            "            wireResult = WireHandlers::Failed(soap, \"%s\", std::current_exception());\n"
            "        }\n"
            "    } else {\n"
            "        wireResult = WireHandlers::NotImplemented(soap, \"%s\");\n"
            "    }\n"
            "    if (soap->header == wireRequestHeader)\n"
            "        soap->header = nullptr;\n"
            "    return wireResult;\n}\n\n"
            % (op.name, ", ".join(["struct soap *soap"] + [p.text for p in op.params]),
               op.name, args, op.element, op.element))
    return "".join(lines)


CASES_PRELUDE = r'''
#pragma once

// One case per operation of the schema, for the wire tests: a request with every
// parameter present, the response read back, and a handler whose answer has every
// output present. Lists get one item, optional values are set, texts are "x", numbers 1.

#include "WireHandlers.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class WireCaseArena
{
public:
    template <class T> T *Make()
    {
        auto object = std::make_shared<T>();
        m_keep.push_back(object);
        return object.get();
    }

private:
    std::vector<std::shared_ptr<void>> m_keep;
};

template <class T> void WireFill(WireCaseArena &arena, struct soap *soap, T &value);

// Records: the list records and the answer wrappers get their one field filled; the
// fields of other records are the record tests' business.
template <class T> void WireFillRecord(WireCaseArena &arena, struct soap *soap, T &value)
{
    if constexpr (requires { value.return_; })
        WireFill(arena, soap, value.return_);
    if constexpr (requires { value.array; })
        WireFill(arena, soap, value.array);
    if constexpr (requires { value.list; })
        WireFill(arena, soap, value.list);
}

inline void WireFill(WireCaseArena &, struct soap *soap, char *&value)
{
    value = soap_strdup(soap, "x");
}

inline void WireFill(WireCaseArena &, struct soap *, std::string &value)
{
    value = "x";
}

inline void WireFill(WireCaseArena &, struct soap *soap, struct xsd__base64Binary &value)
{
    value.__ptr = static_cast<unsigned char *>(soap_malloc(soap, 3));
    value.__ptr[0] = 1;
    value.__ptr[1] = 2;
    value.__ptr[2] = 3;
    value.__size = 3;
}

template <class T> void WireFill(WireCaseArena &arena, struct soap *soap, std::vector<T> &value)
{
    value.resize(1);
    WireFill(arena, soap, value[0]);
}

template <class T> void WireFill(WireCaseArena &arena, struct soap *soap, T *&value)
{
    value = arena.Make<T>();
    WireFill(arena, soap, *value);
}

template <class T> void WireFill(WireCaseArena &arena, struct soap *soap, T &value)
{
    if constexpr (std::is_arithmetic_v<T>)
        value = T(1);
    else
        WireFillRecord(arena, soap, value);
}

struct WireOperationCase
{
    const char *function;  // C name of the operation
    const char *element;   // request element
    int (*send)(struct soap *soap, WireCaseArena &arena);  // soap_send_ with filled parameters
    int (*receive)(struct soap *soap);                      // soap_recv_ into a local result
};
'''


def local_decl(param):
    """A local variable that can be passed where the parameter is expected."""
    t = re.sub(r"\bconst\b\s*", "", param.type).strip()
    if t.endswith("&"):
        t = t[:-1].strip()
    return "%s %s{}" % (t, param.name)


def cases_header(ops):
    lines = [BANNER, CASES_PRELUDE, "\n"]
    for op in ops:
        body = ["    (void)arena;\n"]
        for p in op.send_params:
            body.append("    %s;\n" % local_decl(p))
            body.append("    WireFill(arena, soap, %s);\n" % p.name)
        args = ", ".join(["soap", "\"\"", "nullptr"] + [p.name for p in op.send_params])
        lines.append("inline int WireCaseSend_%s(struct soap *soap, WireCaseArena &arena)\n{\n%s"
                     "    return soap_send_%s(%s);\n}\n\n" % (op.name, "".join(body), op.name, args))
        r = op.recv_param
        if r.type.endswith("*") and not r.type.endswith("*&"):
            decl = "    %s %s{};\n" % (r.type[:-1].strip(), r.name)
            arg = "&" + r.name
        else:
            decl = "    %s;\n" % local_decl(r)
            arg = r.name
        lines.append("inline int WireCaseReceive_%s(struct soap *soap)\n{\n%s"
                     "    return soap_recv_%s(soap, %s);\n}\n\n" % (op.name, decl, op.name, arg))
    lines.append("inline const WireOperationCase kWireOperationCases[] = {\n")
    for op in ops:
        lines.append("    {\"%s\", \"%s\", WireCaseSend_%s, WireCaseReceive_%s},\n"
                     % (op.name, op.element, op.name, op.name))
    lines.append("};\n\n")
    lines.append("// Answers every operation with SOAP_OK and every output present.\n"
                 "class WireFillingHandlers : public WireHandlers\n{\npublic:\n")
    for op in ops:
        out = op.output
        if out.type.endswith("*") and not out.type.endswith("*&"):
            fill = "        (void)soap;\n        (void)%s;\n" % out.name
        else:
            fill = "        WireFill(m_arena, soap, %s);\n" % out.name
        lines.append("    int %s(%s) override\n    {\n%s        return SOAP_OK;\n    }\n" % (
            op.name, ", ".join(["struct soap *soap"] + [type_only(p) for p in op.inputs] + [out.text]),
            fill))
    lines.append("\nprivate:\n    WireCaseArena m_arena;\n};\n")
    return "".join(lines)


def main():
    if len(sys.argv) != 3:
        fail("usage: gen_handlers.py <generated-dir> <output-dir>")
    gen, out = sys.argv[1], sys.argv[2]
    stub = read(os.path.join(gen, "enterpriseStub.h"))
    server = read(os.path.join(gen, "enterpriseServer.cpp"))
    client = read(os.path.join(gen, "enterpriseClient.cpp"))

    kinds = parse_types(stub)
    ops = parse_operations(stub, server)
    for op in ops:
        if op.name in ("Bind", "Bound", "Fault", "NotImplemented", "Failed", "WireHandlers"):
            fail("operation %s clashes with a member of WireHandlers" % op.name)
        for p in op.params:
            if p.name in ("handlers", "wireRequestHeader", "wireResult", "soap"):
                fail("parameter %s of %s clashes with a name of the forwarding code" % (p.name, op.name))
    choose_unwrapped(ops, kinds)

    os.makedirs(out, exist_ok=True)
    write(os.path.join(out, "WireServer.cpp"), BANNER + rewrite_server(server, ops))
    write(os.path.join(out, "WireClient.cpp"), BANNER + rewrite_client(client, ops))
    write(os.path.join(out, "WireHandlers.h"), handlers_header(ops))
    write(os.path.join(out, "WireHandlersDefaults.cpp"), handlers_source(ops))
    write(os.path.join(out, "WireForwarding.cpp"), forwarding_source(ops, kinds))
    write(os.path.join(out, "WireOperationCases.h"), cases_header(ops))


if __name__ == "__main__":
    main()
