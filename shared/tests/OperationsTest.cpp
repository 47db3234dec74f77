// The element names of every operation, checked against the table in operations.tsv:
// each request is rendered by its generated client stub, served by the generated
// dispatcher with a handler that fills every output, and the answer is read back by the
// client stub. gSOAP accepts any misspelt name without complaint, so this is where a
// wrong parameter, response or field name shows.

#include "Namespaces.h"
#include "WireOperationCases.h"
#include "WireStringContext.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> SplitList(const std::string &text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) items.push_back(item);
    return items;
}

struct TableRow {
    std::string request;
    std::vector<std::string> parameters;
    std::string response;
    std::vector<std::string> children;
    bool recordFields = false;  // the children are the fields of the response's record
};

std::map<std::string, TableRow> LoadTable() {
    std::ifstream in(std::string(KV_TEST_SOURCE_DIR) + "/operations.tsv");
    std::map<std::string, TableRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cells;
        std::stringstream cellsIn(line);
        std::string cell;
        while (std::getline(cellsIn, cell, '\t')) cells.push_back(cell);
        cells.resize(4);
        TableRow row;
        row.request = cells[0];
        row.parameters = SplitList(cells[1]);
        row.response = cells[2];
        row.recordFields = cells[3] == "*";
        if (!row.recordFields) row.children = SplitList(cells[3]);
        rows[row.request] = row;
    }
    return rows;
}

// The element inside the SOAP body of a message, with the names of its child elements.
struct BodyElement {
    std::string name;
    std::vector<std::string> children;
    std::string bodyStartTag;
};

// Scans the tags of a message as gSOAP writes it (no comments, CDATA or entities in
// names). Returns false when the message has no body element.
bool ReadBodyElement(const std::string &message, BodyElement &out) {
    size_t body = message.find("<SOAP-ENV:Body");
    if (body == std::string::npos) return false;
    size_t pos = message.find('>', body);
    if (pos == std::string::npos) return false;
    out.bodyStartTag = message.substr(body, pos - body + 1);
    ++pos;
    int depth = 0;
    bool seen = false;
    for (;;) {
        size_t lt = message.find('<', pos);
        size_t gt = lt == std::string::npos ? lt : message.find('>', lt);
        if (gt == std::string::npos) return false;
        std::string tag = message.substr(lt + 1, gt - lt - 1);
        pos = gt + 1;
        if (tag[0] == '/') {
            if (depth == 0) return seen;    // end of the body
            if (--depth == 0) return true;  // end of the body's element
            continue;
        }
        bool empty = tag.back() == '/';
        std::string name = tag.substr(0, tag.find_first_of(" \t\r\n/"));
        if (depth == 0)
            out.name = name;
        else if (depth == 1)
            out.children.push_back(name);
        seen = true;
        if (!empty)
            ++depth;
        else if (depth == 0)
            return true;
    }
}

std::string Joined(const std::vector<std::string> &items) {
    std::string text;
    for (const auto &item : items) text += (text.empty() ? "" : ",") + item;
    return text;
}

// One exchange of an operation: the request, the served response and the client's result.
struct Exchange {
    int sent = -1;
    std::string request;
    int served = -1;
    std::string response;
    int received = -1;
};

Exchange RunExchange(const WireOperationCase &operation) {
    Exchange exchange;
    WireCaseArena arena;
    WireStringContext client;
    exchange.sent = operation.send(client.soap(), arena);
    exchange.request = client.Output();

    WireStringContext server;
    WireFillingHandlers handlers;
    WireHandlers::Bind(server.soap(), &handlers);
    server.Input(exchange.request);
    exchange.served = soap_serve(server.soap());
    exchange.response = server.Output();

    WireStringContext reader;
    reader.Input(exchange.response);
    exchange.received = operation.receive(reader.soap());
    return exchange;
}

const char kSoapEncoding[] = "http://schemas.xmlsoap.org/soap/encoding/";

}  // namespace

TEST(OperationsTest, TheSchemaHoldsExactlyTheOperationsOfTheTable) {
    const auto table = LoadTable();
    ASSERT_FALSE(table.empty()) << "operations.tsv not found or empty";
    std::set<std::string> schema;
    for (const auto &operation : kWireOperationCases) {
        EXPECT_TRUE(schema.insert(operation.element).second) << "twice: " << operation.element;
        EXPECT_TRUE(table.count(operation.element)) << "not in the table: " << operation.element;
    }
    for (const auto &[request, row] : table)
        EXPECT_TRUE(schema.count(request)) << "missing from the schema: " << request;
}

TEST(OperationsTest, RequestsCarryTheTablesElementAndParametersInOrder) {
    const auto table = LoadTable();
    for (const auto &operation : kWireOperationCases) {
        SCOPED_TRACE(operation.element);
        auto row = table.find(operation.element);
        if (row == table.end()) continue;  // reported by TheSchemaHoldsExactlyTheOperationsOfTheTable
        Exchange exchange = RunExchange(operation);
        ASSERT_EQ(exchange.sent, SOAP_OK);
        BodyElement request;
        ASSERT_TRUE(ReadBodyElement(exchange.request, request)) << exchange.request;
        EXPECT_EQ(request.name, row->second.request);
        EXPECT_EQ(Joined(request.children), Joined(row->second.parameters));
        EXPECT_NE(request.bodyStartTag.find(kSoapEncoding), std::string::npos)
            << "no SOAP encoding style: " << request.bodyStartTag;
    }
}

TEST(OperationsTest, ResponsesCarryTheTablesElementAndChildren) {
    const auto table = LoadTable();
    for (const auto &operation : kWireOperationCases) {
        SCOPED_TRACE(operation.element);
        auto row = table.find(operation.element);
        if (row == table.end()) continue;
        Exchange exchange = RunExchange(operation);
        ASSERT_EQ(exchange.served, SOAP_OK) << exchange.response;
        BodyElement response;
        ASSERT_TRUE(ReadBodyElement(exchange.response, response)) << exchange.response;
        EXPECT_EQ(response.name, row->second.response);
        if (!row->second.recordFields) {
            EXPECT_EQ(Joined(response.children), Joined(row->second.children));
        }
        EXPECT_NE(response.bodyStartTag.find(kSoapEncoding), std::string::npos)
            << "no SOAP encoding style: " << response.bodyStartTag;
    }
}

TEST(OperationsTest, ClientStubsReadEveryResponse) {
    for (const auto &operation : kWireOperationCases) {
        SCOPED_TRACE(operation.element);
        Exchange exchange = RunExchange(operation);
        EXPECT_EQ(exchange.received, SOAP_OK) << exchange.response;
    }
}
