#!/usr/bin/env python3
"""Fixes in the soapcpp2 output what the interface header cannot express.

Usage: postprocess_generated.py <generated-dir>

1. ExtTask always carries xsi:type "ExtTask", also where the static type is ExtTask
   (soapcpp2 writes the attribute only when the dynamic type differs from the declared one).
2. A value reached more than once is written once, after the body's element, as an
   independent element with an id. gSOAP names that element "id" and types it with the
   declared type of the first reference (an ExtTask reached through Task* says "Task"; a
   shared optional list gets an empty <id/>). The independent element is written instead
   under the schema name of the value's dynamic type with no xsi:type (ExtTask keeps its
   own), and nothing for a list, which has no element of its own and is written in place
   at every reference.
3. enterpriseClient.cpp and enterpriseServer.cpp exist even while the headers declare no
   operation, so that the build's outputs are complete.

Every rewrite checks that the generated code has the expected shape and fails the build
otherwise: a silent no-op would put the wrong wire form back.
"""

import os
import re
import sys


def fail(message):
    sys.stderr.write("postprocess_generated.py: " + message + "\n")
    sys.exit(1)


def force_exttask_type(code):
    pattern = ('soap_embedded_id(soap, id, a, SOAP_TYPE_ExtTask), type ? type : "ExtTask")')
    count = code.count(pattern)
    if count != 1:
        fail("expected one xsi:type choice in soap_out_ExtTask, found %d" % count)
    return code.replace(pattern, 'soap_embedded_id(soap, id, a, SOAP_TYPE_ExtTask), "ExtTask")')


PUTELEMENT_HEAD = ("SOAP_FMAC3 int SOAP_FMAC4 soap_putelement(struct soap *soap, const void *ptr, "
                   "const char *tag, int id, int type)\n{")

CLASS_CASE = re.compile(
    r'\tcase (SOAP_TYPE_\w+):\n\t\treturn \(\((\w+) \*\)ptr\)->soap_out\(soap, tag, id, "([^"]*)"\);\n')
FREE_CASE = re.compile(
    r'\tcase (SOAP_TYPE_\w+):\n\t\treturn (soap_out_\w+)\(soap, tag, id, (.*), "([^"]*)"\);\n')


def rename_independent_elements(code):
    start = code.find(PUTELEMENT_HEAD)
    if start < 0:
        fail("soap_putelement not found in enterpriseC.cpp")
    end = code.find("\n}\n", start)
    if end < 0:
        fail("end of soap_putelement not found")
    body = code[start:end]

    names = []       # (SOAP_TYPE_x, schema name)
    cases = []       # C++ text of one case of the independent writer
    for m in CLASS_CASE.finditer(body):
        soap_type, cls, name = m.groups()
        names.append((soap_type, name))
        cases.append(
            "\tcase %s:\n"
            "\t{\tconst %s *p = (const %s *)ptr;\n"
            "\t\tconst char *name = soap_schema_type_name(p->soap_type());\n"
            "\t\treturn p->soap_out(soap, name ? name : \"%s\", id, \"\");\n"
            "\t}\n" % (soap_type, cls, cls, name))
    for m in FREE_CASE.finditer(body):
        soap_type, writer, cast, name = m.groups()
        names.append((soap_type, name))
        cases.append("\tcase %s:\n\t\treturn %s(soap, \"%s\", id, %s, \"\");\n"
                     % (soap_type, writer, name, cast))
    if not any(t == "SOAP_TYPE_Task" for t, _ in names) or \
       not any(t == "SOAP_TYPE_string" for t, _ in names):
        fail("soap_putelement has an unexpected form (no Task or string case)")

    helpers = (
        "/* Schema name of a serializable type, for independent (multi-referenced) elements. */\n"
        "static const char *soap_schema_type_name(int type)\n{\n\tswitch (type)\n\t{\n"
        + "".join("\tcase %s:\n\t\treturn \"%s\";\n" % n for n in names)
        + "\t}\n\treturn NULL;\n}\n\n"
        "/* Writes a multi-referenced value as the independent element <schema-name id=\"_n\">.\n"
        "   A list has no element of its own: it was written in place at each reference. */\n"
        "static int soap_putindependent_element(struct soap *soap, const void *ptr, int id, int type)\n"
        "{\n\tswitch (type)\n\t{\n"
        + "".join(cases)
        + "\t}\n\treturn SOAP_OK;\n}\n\n")

    dispatch = (PUTELEMENT_HEAD + "\n"
                "\tif (id > 0 && tag && !strcmp(tag, SOAP_MULTIREFTAG))\n"
                "\t\treturn soap_putindependent_element(soap, ptr, id, type);\n")
    return code[:start] + helpers + dispatch + code[start + len(PUTELEMENT_HEAD):]


def main():
    if len(sys.argv) != 2:
        fail("usage: postprocess_generated.py <generated-dir>")
    gen = sys.argv[1]
    c_file = os.path.join(gen, "enterpriseC.cpp")
    with open(c_file, encoding="utf-8") as f:
        code = f.read()
    code = force_exttask_type(code)
    code = rename_independent_elements(code)
    with open(c_file, "w", encoding="utf-8") as f:
        f.write(code)

    for name in ("enterpriseClient.cpp", "enterpriseServer.cpp"):
        path = os.path.join(gen, name)
        if not os.path.exists(path):
            with open(path, "w", encoding="utf-8") as f:
                f.write("/* The interface headers declare no operation yet. */\n")


if __name__ == "__main__":
    main()
