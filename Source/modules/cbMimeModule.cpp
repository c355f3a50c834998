// The mail module: GMime writes the messages the core hands it.

#include "mail/cbMimeModule.h"

#include "LibModule.h"

#include <gmime/gmime.h>

#include <memory>
#include <mutex>

namespace {

// Gives back one reference, not necessarily the object itself: GMime containers hold references of
// their own to what is added to them.
struct TGObjectDeleter
{
    void operator()(void* object) const { g_object_unref(object); }
};
template <class T>
using TGObject = std::unique_ptr<T, TGObjectDeleter>;

void InitialiseGMime()
{
    static std::once_flag once;
    // GMime must be initialised before its first use; call_once also holds back other threads
    // until that is done.
    std::call_once(once, [] { g_mime_init(); });
}

QByteArray Utf8(const QString& text)
{
    return text.toUtf8();
}

void AddAddress(GMimeMessage* message, GMimeAddressType type, const QString& address)
{
    // The list belongs to the message and is not released here; the mailbox is ours, and the list
    // takes its own reference.
    InternetAddressList* list = g_mime_message_get_addresses(message, type);
    TGObject<InternetAddress> mailbox(internet_address_mailbox_new(nullptr, Utf8(address).constData()));
    internet_address_list_add(list, mailbox.get());
}

TGObject<GMimeObject> TextPart(const QString& body)
{
    GMimeTextPart* part = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_text(part, Utf8(body).constData());
    g_mime_text_part_set_charset(part, "utf-8");
    return TGObject<GMimeObject>(GMIME_OBJECT(part));
}

TGObject<GMimeObject> AttachmentPart(const TMailAttachment& attachment)
{
    GMimePart* part = g_mime_part_new_with_type("application", "octet-stream");
    g_mime_part_set_filename(part, Utf8(attachment.FileName).constData());
    TGObject<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(attachment.Content.constData(),
                                                                   static_cast<size_t>(attachment.Content.size())));
    // DEFAULT says that the stream holds the content as it is, not yet encoded; the BASE64 set on
    // the part below is applied when the message is written.
    TGObject<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    // The part's first reference passes to the caller, while the stream and wrapper references
    // made here end with the function.
    return TGObject<GMimeObject>(GMIME_OBJECT(part));
}

// The ID's domain is the sender's: a computer without a domain name of its own would otherwise give an ID that is no
// valid header ("…@host.(none)").
void SetDateAndId(GMimeMessage* message, const QString& sender)
{
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message, now);
    g_date_time_unref(now);
    // Takes what follows the last "@": "me@host" gives "host". Without an "@" section() returns
    // the whole text, hence the extra contains() test; "me" and "me@" both end up with
    // "localhost".
    const QString domain = sender.section(QLatin1Char('@'), -1);
    const QByteArray idDomain = sender.contains(QLatin1Char('@')) && !domain.isEmpty() ? Utf8(domain) : "localhost";
    char* id = g_mime_utils_generate_message_id(idDomain.constData());
    g_mime_message_set_message_id(message, id);
    g_free(id);
}

QByteArray Written(GMimeObject* object)
{
    TGObject<GMimeStream> stream(g_mime_stream_mem_new());
    GMimeFormatOptions* options = g_mime_format_options_new();
    // Mail lines end in CR LF, whatever the platform's own line ending.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    g_mime_object_write_to_stream(object, options, stream.get());
    g_mime_format_options_free(options);
    const GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    // The byte array belongs to the stream, so its bytes are copied out before the stream is
    // released on return.
    return QByteArray(reinterpret_cast<const char*>(bytes->data), static_cast<qsizetype>(bytes->len));
}

// Builds the headers first, then the body, and writes the whole tree at the end. An empty sender
// leaves out the From header and gives the ID the domain "localhost".
QByteArray Mime(const TMailMessage& message)
{
    InitialiseGMime();
    TGObject<GMimeMessage> mime(g_mime_message_new(TRUE));
    if (!message.Sender.isEmpty())
        AddAddress(mime.get(), GMIME_ADDRESS_TYPE_FROM, message.Sender);
    for (const QString& recipient : message.Recipients)
        AddAddress(mime.get(), GMIME_ADDRESS_TYPE_TO, recipient);
    g_mime_message_set_subject(mime.get(), Utf8(message.Subject).constData(), "utf-8");
    SetDateAndId(mime.get(), message.Sender);

    // Used even without attachments, so the text is the first part of a multipart in every
    // message.
    TGObject<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    // The temporary gives up its reference at the end of the statement; the part lives on through
    // the multipart's.
    g_mime_multipart_add(mixed.get(), TextPart(message.Body).get());
    for (const TMailAttachment& attachment : message.Attachments)
        g_mime_multipart_add(mixed.get(), AttachmentPart(attachment).get());
    g_mime_message_set_mime_part(mime.get(), GMIME_OBJECT(mixed.get()));
    return Written(GMIME_OBJECT(mime.get()));
}

class TMimeModule final : public TcbMimeModule
{
public:
    QByteArray MimeText(const TMailMessage& message) const override { return Mime(message); }
};

const TMimeModule kModule;

} // namespace

TOLLANBY_MODULE_ENTRY(kModule)
