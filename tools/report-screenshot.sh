#!/usr/bin/env bash
# Renders one report of a running instance (scripts/run.sh) into a PNG, so
# that a reviewer can look at a report page by eye.
#
#   tools/report-screenshot.sh [output directory]
#
# It adds a computer "report-demo" to the tree, registers it with the event
# manager and sends it a few malware events (Evhost:sendReport), adds a
# report template of kind 1007 ("Gefundene Malware (File)", once), waits for
# the report, fetches its page (GetReportAsHtml) and the layout's files
# (GetAdditionalHtmlFileName / GetAdditionalHtmlFile) into the output
# directory (default: a new one in /tmp) and renders the page with headless
# Chromium. It prints the PNG's path.
#
# Environment: INSTANCE_DIR (default ./instance) and PORT_BASE (default 7000),
# as for scripts/run.sh. Installs chromium-headless-shell and fonts-dejavu-core
# when they are missing (through sudo unless run as root).
set -euo pipefail

INSTANCE_DIR="${INSTANCE_DIR:-./instance}"
PORT_BASE="${PORT_BASE:-7000}"
OUT="${1:-$(mktemp -d /tmp/report-screenshot.XXXXXX)}"
mkdir -p "$OUT"

if [ ! -r "$INSTANCE_DIR/admin-password" ]; then
  echo "report-screenshot: no instance at $INSTANCE_DIR (start one with scripts/run.sh --background)" >&2
  exit 1
fi

missing=()
command -v chromium-headless-shell >/dev/null || missing+=(chromium-headless-shell)
[ -e /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ] || missing+=(fonts-dejavu-core)
if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

python3 - "$INSTANCE_DIR/admin-password" "$PORT_BASE" "$OUT" <<'PY'
import http.client, struct, sys, time, re, html
from xml.sax.saxutils import escape

password = open(sys.argv[1]).read().strip()
port = int(sys.argv[2])
out = sys.argv[3]
ENV = ('<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
       'xmlns:Evhost="urn:EnterpriseEvhost"><SOAP-ENV:Body>')
END = '</SOAP-ENV:Body></SOAP-ENV:Envelope>'

def call(conn, body):
    conn.request('POST', '/', (ENV + body + END).encode('utf-8'),
                 {'Content-Type': 'text/xml; charset=utf-8', 'SOAPAction': '""'})
    answer = conn.getresponse()
    data = answer.read()
    if b'<SOAP-ENV:Fault>' in data:
        sys.exit('report-screenshot: the call failed: ' + data.decode('utf-8', 'replace'))
    return answer.getheader('Content-Type', ''), data

def field(data, name):
    m = re.search(('<%s>(.*?)</%s>' % (name, name)).encode(), data, re.S)
    return html.unescape(m.group(1).decode('utf-8')) if m else None

def dime_attachment(data):
    """The data of the second DIME record (the first is the envelope)."""
    records, pos, chunk = [], 0, b''
    while pos + 12 <= len(data):
        flags, _, olen, ilen, tlen, dlen = struct.unpack('>BBHHHI', data[pos:pos + 12])
        pos += 12
        pad = lambda n: (n + 3) & ~3
        pos += pad(olen) + pad(ilen) + pad(tlen)
        chunk += data[pos:pos + dlen]
        pos += pad(dlen)
        if not flags & 0x01:  # not a chunk: the record is complete
            records.append(chunk)
            chunk = b''
        if flags & 0x02:  # message end
            break
    return records[1] if len(records) > 1 else b''

server = http.client.HTTPConnection('127.0.0.1', port, timeout=60)
call(server, '<InitServer4><szFrontendVersion>report-screenshot</szFrontendVersion>'
             '<szUserName>Administrator</szUserName><szUserPassword>%s</szUserPassword></InitServer4>'
             % escape(password))
name = 'report-demo-%d' % int(time.time())
_, answer = call(server, '<InsertComputerNode><ulParentNodeID>0</ulParentNodeID><szNewNodeName>%s'
                         '</szNewNodeName><szNewNodeNetName>%s</szNewNodeNetName></InsertComputerNode>'
                 % (name, name.upper()))
computer = int(field(answer, 'ulNewNodeID'))

evhost = http.client.HTTPConnection('127.0.0.1', port + 5, timeout=60)
call(evhost, '<Evhost:registerSource><info><id>%d</id><type>1</type><name>agent</name><version>6.0.0.0</version>'
             '<display-name>%s</display-name><guid>{report-demo}</guid><product-ids>20</product-ids>'
             '<host>%s</host><ip>127.0.0.1</ip><port>7030</port><os-id>12</os-id><os-name>Debian</os-name>'
             '<connect-time>0</connect-time></info></Evhost:registerSource>' % (computer, name, name.upper()))
now = int(time.time())
events = ''
for offset, (malware, category, path, action) in enumerate([
        ('Eicar-Test-Signature', 'Testdatei', '/home/anna/Downloads/eicar.com', 'gelöscht'),
        ('Trojan.Größenwahn', 'Trojaner', '/srv/share/Angebot "Jänner".pdf.exe', 'in Quarantäne'),
        ('Worm.Ärger', 'Wurm', '/tmp/a,b <script>.js', 'blockiert')]):
    events += ('<array><event-id>0</event-id><product-id>20</product-id><product-name>Dxr Antivirus</product-name>'
               '<actor-name>Dateiwächter</actor-name><event-attribute>REP-ATTR-NONE</event-attribute>'
               '<event-level>REP-LEVEL-SECURITY</event-level><event-type>1019</event-type>'
               '<event-subtype>0</event-subtype><issue-time>%d</issue-time><msg>found</msg><msg-index>0</msg-index>'
               '<p1>%s</p1><p2>%s</p2><p3>%s</p3><p4>%s</p4><p5></p5><p6></p6><p7></p7><p8></p8></array>'
               % (now - 60 * (offset + 1), escape(malware), escape(category), escape(path), escape(action)))
call(evhost, '<Evhost:sendReport><ent-id>%d</ent-id><array>%s</array></Evhost:sendReport>' % (computer, events))

_, answer = call(server, '<AddReportTemplate><pcSoapTemplate><SoftwarePackageID>3</SoftwarePackageID>'
                         '<TemplateID>-1</TemplateID><TemplateName>Malware der Woche (%s)</TemplateName>'
                         '<ServerGroupID>%d</ServerGroupID><ServerGroupName></ServerGroupName><InfoID>1007</InfoID>'
                         '<Timeframe>604800</Timeframe><StartTime>0</StartTime><ScheduleType>0</ScheduleType>'
                         '<HasReports>false</HasReports></pcSoapTemplate></AddReportTemplate>' % (name, computer))
template = int(field(answer, 'iNewTemplateID'))
for _ in range(100):
    _, answer = call(server, '<GetReports><iReportTemplateID>%d</iReportTemplateID></GetReports>' % template)
    if b'm-ReportDataID' in answer:
        break
    time.sleep(0.1)
else:
    sys.exit('report-screenshot: no report of template %d' % template)

_, answer = call(server, '<GetReportAsHtml><iReportTemplateID>%d</iReportTemplateID><iReportID>0</iReportID>'
                         '</GetReportAsHtml>' % template)
open(out + '/report.html', 'wb').write(dime_attachment(answer))
index = 0
while True:
    _, answer = call(server, '<GetAdditionalHtmlFileName><iFileIndex>%d</iFileIndex></GetAdditionalHtmlFileName>'
                     % index)
    file_name = field(answer, 'cFileName')
    if not file_name:
        break
    _, answer = call(server, '<GetAdditionalHtmlFile><iFileIndex>%d</iFileIndex></GetAdditionalHtmlFile>' % index)
    open(out + '/' + file_name.replace('/', '_'), 'wb').write(dime_attachment(answer))
    index += 1
PY

chromium-headless-shell --no-sandbox --hide-scrollbars --window-size=1400,700 \
  --screenshot="$OUT/report.png" "file://$(cd "$OUT" && pwd)/report.html" >/dev/null 2>&1
echo "$(cd "$OUT" && pwd)/report.png"
