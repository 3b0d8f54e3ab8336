/* qelsrcom: one serial port per serial port object, driven by an I/O thread of the library.
 *
 * The client never touches the port. It writes command messages (data to send, resets, output
 * changes, parameter changes, markers) into the object's command FIFO and reads results (status
 * reports, confirmations, received bytes, decoded blocks, the fatal result) from its result FIFO;
 * both are qelsfifo FIFOs the object creates and owns. A few synchronous calls (reset, outputs,
 * inputs, parameters, reopen, queries) are handed to the same thread and waited for. A transmit
 * encoder and a receive decoder, two callbacks installed through the parameter block, turn client
 * messages into line frames and line bytes into client messages; they run on the I/O thread.
 *
 * Every function returns non-zero (or a non-null handle) on success and 0 on failure, with one of
 * the QELSRCOM_E_... codes, or the serial platform layer's code (Win32 numbers: 2 no such port,
 * 5 refused or held by another process, 6 the port vanished, 50 a setting the driver cannot
 * make, 87 a value out of range), in the calling thread's last-error value of the kernel layer.
 *
 * All multi-byte values in the parameter block and in the messages are little-endian and follow
 * each other without padding; the helpers at the end read and write them.
 */
#ifndef QELSRCOM_QELSRCOM_H
#define QELSRCOM_QELSRCOM_H

#include "qelsfifo/qelsfifo.h"

#include <stdint.h>
#include <string.h>

#if defined(__GNUC__)
#define QELSRCOM_API __attribute__((visibility("default")))
#else
#define QELSRCOM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque serial port object. */
typedef struct QelSerialCommRecord* QelSerialCommHandle;
/* A kernel layer object handle (zk::Handle): the result FIFO's data event. */
typedef void* QelSerialCommKernelHandle;

#define QELSRCOM_VERSION 0x6380u
#define QELSRCOM_SUPPORTED_MODES 0x10003u
#define QELSRCOM_SUPPORTED_ENCODINGS 3u /* encoder kinds 0 and 1, as bits 0 and 1 */
#define QELSRCOM_SUPPORTED_DECODINGS 3u /* decoder kinds 0 and 1 */

/* ---- Creation modes ---- */
#define QELSRCOM_MODE_EVENT_READ 1u /* on each bytes-arrived event read what the driver holds */
#define QELSRCOM_MODE_CONTINUOUS_READ 2u /* a read of one byte is always outstanding */
#define QELSRCOM_MODE_STATUS_ONLY 3u     /* opened for the line status only; nothing is read */
#define QELSRCOM_MODE_ADOPT 0x10000u     /* added to 1, 2 or 3: take over an open descriptor */

/* ---- Creation record ----
 * PORT: the port name ("COM1" is /dev/ttyS0, a name beginning with '/' is a device path, a
 * leading "\\.\" is dropped), or in adopt mode a QelSerialCommAdoptPair. MAX_MESSAGE_LENGTH (M):
 * the largest data part of a FIFO message; BUFFER_SIZE (B): the read and the write buffer.
 * On success COMMAND_FIFO and RESULT_FIFO hold the object's FIFOs (owned by the object). */
typedef struct QelSerialCommAdoptPair {
    int descriptor;          /* an open terminal descriptor; the object closes it */
    const char* displayName; /* null: "Unknown" */
} QelSerialCommAdoptPair;

typedef struct QelSerialCommCreateRecord {
    const void* port;
    uint16_t maxMessageLength;
    uint16_t bufferSize;
    const uint8_t* parameterBlock;
    QelSFifoHandle commandFifo; /* out */
    QelSFifoHandle resultFifo;  /* out */
} QelSerialCommCreateRecord;

/* ---- Port parameter block: offsets ---- */
#define QELSRCOM_PB_LENGTH 119u          /* full size of the block */
#define QELSRCOM_PB_MIN_SIZE 115u        /* smallest size accepted at offset 0 */
#define QELSRCOM_PB_SIZE 0u              /* 4: size of the block, 115 to 119 */
#define QELSRCOM_PB_BAUD_RATE 4u         /* 4, part 0x01 */
#define QELSRCOM_PB_DATA_BITS 8u         /* 1: 4 to 8, part 0x02 */
#define QELSRCOM_PB_PARITY 9u            /* 1: 0 none, 1 odd, 2 even, 3 mark, 4 space, part 0x02 */
#define QELSRCOM_PB_STOP_BITS 10u        /* 1: 0 one, 1 one and a half, 2 two, part 0x02 */
#define QELSRCOM_PB_DTR_CONTROL 11u      /* 1: 0 off, 1 on, 2 handshake, part 0x08 */
#define QELSRCOM_PB_RTS_CONTROL 12u      /* 1: 0 off, 1 on, 2 handshake, part 0x10 */
#define QELSRCOM_PB_XON_XOFF 13u         /* 4: 0 off, 1 on (0x11/0x13), other: chars below, 0x20 */
#define QELSRCOM_PB_XON_CHAR 17u         /* 1, part 0x20 */
#define QELSRCOM_PB_XOFF_CHAR 18u        /* 1, part 0x20 */
#define QELSRCOM_PB_XON_LIMIT 19u        /* 2: percent of the receive queue, 0 = 50, part 0x20 */
#define QELSRCOM_PB_XOFF_LIMIT 21u       /* 2: percent, 0 = 75, part 0x20 */
#define QELSRCOM_PB_TIMEOUT_SWITCHES 23u /* 4: QELSRCOM_TIMEOUT_..., part 0x04 */
#define QELSRCOM_PB_GAP_TIMEOUT 27u      /* 4: receive gap time-out in ms, part 0x04 */
#define QELSRCOM_PB_POLL_PERIOD 31u      /* 4: line-status poll period in ms, part 0x04 */
#define QELSRCOM_PB_WRITE_CONSTANT 35u   /* 4: write total time-out constant in ms, part 0x04 */
#define QELSRCOM_PB_WRITE_MULTIPLIER 39u /* 4: write total time-out in ms per byte, part 0x04 */
#define QELSRCOM_PB_RESERVED1 43u        /* 16: kept and returned unchanged */
#define QELSRCOM_PB_SELECTION 59u        /* 4: reported status bits, subset of 0x3FF8, 0x10000 */
#define QELSRCOM_PB_ENCODER_KIND 63u     /* 2: 0 none, 1 callback, part 0x20000 */
#define QELSRCOM_PB_ENCODER 65u          /* 4: low half of the encoder pointer, part 0x20000 */
#define QELSRCOM_PB_ENCODER_USER1 69u    /* 4, part 0x20000 */
#define QELSRCOM_PB_ENCODER_USER2 73u    /* 4, part 0x20000 */
#define QELSRCOM_PB_ENCODER_HIGH 77u     /* 4: high half of the encoder pointer, part 0x20000 */
#define QELSRCOM_PB_DECODER_KIND 81u     /* 2: 0 none, 1 callback, part 0x40000 */
#define QELSRCOM_PB_DECODER 83u          /* 4: low half of the decoder pointer, part 0x40000 */
#define QELSRCOM_PB_DECODER_MAX 87u      /* 2: maximum decoded block length (<= M), 0x40000 */
#define QELSRCOM_PB_DECODER_USER1 89u    /* 4, part 0x40000 */
#define QELSRCOM_PB_DECODER_USER2 93u    /* 4, part 0x40000 */
#define QELSRCOM_PB_DECODER_HIGH 97u     /* 4: high half of the decoder pointer (of 18 reserved) */
#define QELSRCOM_PB_RESERVED2 115u       /* 4: kept and returned unchanged */

/* Time-out switches (offset 23). */
#define QELSRCOM_TIMEOUT_RECEIVE_GAP 0x1u
#define QELSRCOM_TIMEOUT_POLL 0x2u
#define QELSRCOM_TIMEOUT_WRITE 0x4u

/* Part bits: which groups of the block a change applies. */
#define QELSRCOM_PART_BAUD 0x01u
#define QELSRCOM_PART_FRAMING 0x02u
#define QELSRCOM_PART_TIMEOUTS 0x04u
#define QELSRCOM_PART_DTR 0x08u
#define QELSRCOM_PART_RTS 0x10u
#define QELSRCOM_PART_XON_XOFF 0x20u
#define QELSRCOM_PART_SELECTION 0x10000u
#define QELSRCOM_PART_ENCODER 0x20000u
#define QELSRCOM_PART_DECODER 0x40000u
#define QELSRCOM_PARTS_ALL 0x7003Fu   /* creation of a port opened by name */
#define QELSRCOM_PARTS_ADOPT 0x70004u /* creation in adopt mode: the line settings stay */

/* ---- Status word: status reports, the selection and (the first six) line events ---- */
#define QELSRCOM_ST_CTS 0x0008u
#define QELSRCOM_ST_DSR 0x0010u
#define QELSRCOM_ST_DCD 0x0020u
#define QELSRCOM_ST_BREAK 0x0040u
#define QELSRCOM_ST_LINE_ERROR 0x0080u
#define QELSRCOM_ST_RING 0x0100u
#define QELSRCOM_ST_FRAMING 0x0200u
#define QELSRCOM_ST_OVERRUN 0x0400u
#define QELSRCOM_ST_PARITY 0x0800u
#define QELSRCOM_ST_WRITE_SHORT 0x2000u /* a transmission ended short (write time-out) */
#define QELSRCOM_ST_SELECTABLE 0x3FF8u
#define QELSRCOM_ST_INPUTS 0x0138u /* the input word: CTS, DSR, DCD, ring */

/* ---- Output word (only the low 16 bits may be set) ----
 * Bits 0-3 DTR action, bits 4-7 RTS action, each a code: 0 leave, 1 on, 2 off, odd 3..13 a low
 * pulse (on if off, off, pause, on), even 4..14 a high pulse (off if on, on, pause, off); codes
 * 3/4 have no pause, 5/6 .. 13/14 pause 0 (a yield), 1, 2, 3, 4 ms. An action on a line in
 * handshake is ignored. Bits 8-15 break: 0x000 none, 0x100 on, 0x200 off, 0x300 and above on,
 * pause of ((b - 0x300) / 256) x 10 ms, off. DTR first, then RTS, then break. */
#define QELSRCOM_OUT_DTR_ON 0x0001u
#define QELSRCOM_OUT_DTR_OFF 0x0002u
#define QELSRCOM_OUT_RTS_ON 0x0010u
#define QELSRCOM_OUT_RTS_OFF 0x0020u
#define QELSRCOM_OUT_BREAK_ON 0x0100u
#define QELSRCOM_OUT_BREAK_OFF 0x0200u
#define QELSRCOM_OUT_BREAK_TIMED 0x0300u /* + n x 0x100: break of n x 10 ms */
#define QELSRCOM_OUT_DTR_SHIFT 0u
#define QELSRCOM_OUT_RTS_SHIFT 4u
#define QELSRCOM_OUT_LINE_MASK 0xFu
#define QELSRCOM_OUT_BREAK_MASK 0xFF00u
#define QELSRCOM_OUT_PULSE_LOW(pauseMs) (3u + 2u * ((pauseMs) + 1u))  /* 0..4 ms: code 5..13 */
#define QELSRCOM_OUT_PULSE_HIGH(pauseMs) (4u + 2u * ((pauseMs) + 1u)) /* 0..4 ms: 6..14 */
#define QELSRCOM_OUT_PULSE_LOW_NOPAUSE 3u
#define QELSRCOM_OUT_PULSE_HIGH_NOPAUSE 4u

/* ---- Command messages (client to I/O thread) ---- first byte the type. A message longer than
 * M + 1 bytes is removed unread, an unknown type ignored; data of a send longer than B is cut to
 * B bytes. A send while the port is closed (or in status-only mode) is dropped; the confirming
 * kinds are answered with result 1 carrying QELSRCOM_E_PORT. */
#define QELSRCOM_CMD_RESET 0x00u                /* 4 bytes: purge flags (low byte counts) */
#define QELSRCOM_CMD_SET_OUTPUTS 0x01u          /* 4 bytes: output word */
#define QELSRCOM_CMD_CHANGE_PARAMS 0x02u        /* 4 bytes part bits + 119-byte block; result 2 */
#define QELSRCOM_CMD_SEND 0x03u                 /* the bytes to send */
#define QELSRCOM_CMD_SEND_CONFIRM 0x04u         /* the bytes to send; result 1 */
#define QELSRCOM_CMD_SEND_ENCODED 0x05u         /* a message for the encoder */
#define QELSRCOM_CMD_SEND_ENCODED_CONFIRM 0x06u /* a message for the encoder; result 1 */
#define QELSRCOM_CMD_GET_INPUTS 0x07u           /* no body; result 6 */
#define QELSRCOM_CMD_MARKER 0xFFu               /* no body; result 0xFF */
#define QELSRCOM_CMD_CHANGE_PARAMS_LENGTH 124u

/* Purge flags of the reset command and QelSerialCommSyncReset. */
#define QELSRCOM_PURGE_TRANSMIT 0x1u
#define QELSRCOM_PURGE_RECEIVE 0x2u

/* ---- Result messages (I/O thread to client) ---- first byte the type. */
#define QELSRCOM_RES_STATUS 0x00u        /* 12 bytes: previous, current, changed status words */
#define QELSRCOM_RES_TRANSMITTED 0x01u   /* 4 bytes: 0, QELSRCOM_E_PURGED or QELSRCOM_E_PORT */
#define QELSRCOM_RES_PARAMS 0x02u        /* 4 bytes: 0 applied, else the error code */
#define QELSRCOM_RES_RECEIVED 0x03u      /* the bytes of one read (no decoder installed) */
#define QELSRCOM_RES_DECODED 0x04u       /* a block the decoder completed */
#define QELSRCOM_RES_DECODER_ERROR 0x05u /* 2 bytes: the decoder's error code */
#define QELSRCOM_RES_INPUTS 0x06u        /* 4 bytes: input word */
#define QELSRCOM_RES_FATAL 0x07u         /* 4 bytes: error code; the thread has ended */
#define QELSRCOM_RES_MARKER 0xFFu        /* no body */
#define QELSRCOM_RES_STATUS_LENGTH 13u

/* ---- Failure codes ---- */
#define QELSRCOM_E_MODE 0x20800000u         /* mode not allowed, or not possible for this object */
#define QELSRCOM_E_PORT 0x20800001u         /* port not open or cannot be opened */
#define QELSRCOM_E_RESOURCES 0x20800002u    /* out of memory or kernel objects */
#define QELSRCOM_E_BLOCK_SIZE 0x20800003u   /* parameter block size not in 115 to 119 */
#define QELSRCOM_E_THREAD_ENDED 0x20800004u /* the I/O thread has ended */
#define QELSRCOM_E_HANDLE 0x20800010u       /* not a serial port object */
#define QELSRCOM_E_REQUEST 0x20800011u      /* request kind not among the known ones */
#define QELSRCOM_E_NAME 0x20800012u         /* bad port name or adopted descriptor */
#define QELSRCOM_E_FRAMING 0x20800013u      /* data bits, parity or stop bits out of range */
#define QELSRCOM_E_TIMEOUTS 0x20800014u  /* switches above 7, or gap / poll period not positive */
#define QELSRCOM_E_FLOW 0x20800015u      /* DTR / RTS value, or flow limit above 100 % */
#define QELSRCOM_E_SELECTION 0x20800016u /* status selection outside 0x3FF8 */
#define QELSRCOM_E_ENCODER 0x20800017u   /* encoder kind not 0 or 1, or kind 1 without callback */
#define QELSRCOM_E_DECODER 0x20800018u   /* decoder kind, callback, or maximum length above M */
#define QELSRCOM_E_OUTPUTS 0x2080001Fu   /* bad output word */
#define QELSRCOM_E_PURGED 0x20800020u    /* transmission aborted by a purge (result 1) */
#define QELSRCOM_E_SYNC_BUSY 0x20800021u /* synchronous-call mutex not obtained in time */

/* ---- Callbacks ---- run on the I/O thread and must not block. */

/* Encoder commands. */
#define QELSRCOM_ENC_DATA 0u
#define QELSRCOM_ENC_RESET 1u
#define QELSRCOM_ENC_CHANGED 2u
#define QELSRCOM_ENC_CHANGING 3u
/* Decoder commands. */
#define QELSRCOM_DEC_DATA 0u
#define QELSRCOM_DEC_RESET 1u
#define QELSRCOM_DEC_CHANGED 2u
#define QELSRCOM_DEC_CHANGING 3u
#define QELSRCOM_DEC_GAP 4u

/* Transmit encoder: COMMAND; REMAINING message bytes not yet consumed and DATA, the first of
 * them (0 and null for commands 1-3); *CONSUMED (0 on entry) takes the number consumed; BUFFER
 * (B bytes) is the write buffer, FILL its fill, SIZE = B, *NEW_FILL (FILL on entry) takes the new
 * fill; USER1 and USER2 from the block. Returns 0 (nothing to send yet), 1 (a frame is in the
 * buffer) or more (error: the buffer is emptied). The library cuts *CONSUMED to REMAINING and
 * *NEW_FILL to SIZE. It must consume bytes or produce a frame on every call: the library does
 * not limit the calls for one message. */
typedef uint32_t (*QelSerialCommEncoder)(uint16_t command, uint16_t remaining, const uint8_t* data,
                                         uint16_t* consumed, uint8_t* buffer, uint16_t fill,
                                         uint16_t size, uint16_t* newFill, uint32_t user1,
                                         uint32_t user2);

/* Receive decoder: COMMAND; OFFERED received bytes at DATA (0 and null for commands 1-4);
 * *CONSUMED (0 on entry) takes the number consumed; BLOCK is the decode buffer (room for MAX
 * bytes), LENGTH its decoded length, MAX the maximum decoded block length (offset 87),
 * *NEW_LENGTH (LENGTH on entry) takes the new decoded length, *ERROR_CODE (0 on entry) the code
 * of result 5; USER1 and USER2 from the block. Returns 0 (block not complete), 1 (a block of
 * *NEW_LENGTH bytes is complete) or more (error: result 5). The library cuts *CONSUMED to OFFERED
 * and *NEW_LENGTH to MAX. A call that consumes nothing has its result ignored; after three such
 * calls in a row the rest of the chunk is dropped. */
typedef uint32_t (*QelSerialCommDecoder)(uint16_t command, uint16_t offered, const uint8_t* data,
                                         uint16_t* consumed, uint8_t* block, uint16_t length,
                                         uint16_t max, uint16_t* newLength, uint16_t* errorCode,
                                         uint32_t user1, uint32_t user2);

/* ---- Version and capabilities ---- */

/* 0x6380 (version 63.80). */
QELSRCOM_API uint32_t QelSerialCommDLLVersion(void);
/* 0x10003. */
QELSRCOM_API uint32_t QelSerialCommSupportedModes(void);
/* 3: encoder kinds 0 and 1. */
QELSRCOM_API uint32_t QelSerialCommSupportedEncodings(void);
/* 3: decoder kinds 0 and 1. */
QELSRCOM_API uint32_t QelSerialCommSupportedDecodings(void);

/* ---- Life cycle ---- */

/* A new object for MODE and RECORD, or null. Checks in this order: mode (QELSRCOM_E_MODE for
 * bits outside 0x10003 or MODE & 3 = 0), the adopted descriptor (must be an open character
 * device) or the port name (not empty), QELSRCOM_E_NAME; the parameter block for the parts
 * created (QELSRCOM_PARTS_ALL, or QELSRCOM_PARTS_ADOPT) with M as the decoder bound, as in
 * QelSerialCommCheckParams. Then the port is opened for exclusive access (QELSRCOM_E_PORT when
 * it cannot be: missing, or held by another process); the line settings of the block are made
 * (a refusal of the driver gives its code) and the FIFOs are made: capacity 4 x M + 12, maximum
 * length M + 1, named "SerComm:" + the port name after its last backslash (its last 20
 * characters) + ":-->TX" (commands) and ":<--RX" (results). Other failures: QELSRCOM_E_RESOURCES.
 * A port name of any length is kept whole. In adopt mode a failure after the checks of the block
 * closes the descriptor. The first result in the result FIFO is a status report. */
QELSRCOM_API QelSerialCommHandle QelSerialCommCreate(uint32_t mode,
                                                     QelSerialCommCreateRecord* record);
/* Ends the I/O thread (it is given 500 ms; one that takes longer, in a callback, finishes the
 * clean-up itself when it ends), lets a held transmission go on, purges the driver's queues,
 * closes the port (also an adopted one) and frees everything, the FIFOs too. 1, or 0 with
 * QELSRCOM_E_HANDLE. The caller's last-error value is kept on success. */
QELSRCOM_API int QelSerialCommDestroy(QelSerialCommHandle object);
/* 1 for a serial port object, else 0 with QELSRCOM_E_HANDLE. */
QELSRCOM_API int QelSerialCommCheckValid(QelSerialCommHandle object);
/* Validates BLOCK for PARTS as a change would, without applying it. With OBJECT (which must be
 * valid, QELSRCOM_E_HANDLE) the maximum decoded length is bounded by its M, without not. Order
 * of the checks: size (QELSRCOM_E_BLOCK_SIZE); part bits outside 0x7003F (QELSRCOM_E_MODE);
 * framing 0x02 (QELSRCOM_E_FRAMING); DTR 0x08 and RTS 0x10 above 2 (QELSRCOM_E_FLOW); with a
 * part of 0x38 and a handshake in the block (DTR 2, RTS 2 or XON/XOFF not 0), a flow limit
 * above 100 (QELSRCOM_E_FLOW); time-outs 0x04 (QELSRCOM_E_TIMEOUTS: switches above 7, a
 * switched-on gap or poll period not positive as a signed value); selection 0x10000
 * (QELSRCOM_E_SELECTION); encoder 0x20000 (QELSRCOM_E_ENCODER); decoder 0x40000
 * (QELSRCOM_E_DECODER). Any XON/XOFF value is allowed (other than 0 and 1: the characters at
 * offsets 17 and 18). */
QELSRCOM_API int QelSerialCommCheckParams(QelSerialCommHandle object, uint32_t parts,
                                          const uint8_t* block);
/* The result FIFO's data event (manual-reset; set while results wait), or null with
 * QELSRCOM_E_HANDLE. The object owns it. */
QELSRCOM_API QelSerialCommKernelHandle QelSerialCommGetEventHandle(QelSerialCommHandle object);

/* ---- Synchronous calls ----
 * Handed to the I/O thread, one caller at a time, and waited for. Common codes, in this order:
 * QELSRCOM_E_HANDLE, QELSRCOM_E_THREAD_ENDED (also when the thread ends while a call waits),
 * QELSRCOM_E_PORT (the port is closed: after a failed reopen), QELSRCOM_E_SYNC_BUSY (another
 * call held the hand-over for 5000 ms). A reset, outputs, inputs or handle query that the thread
 * finds on a port closed in the meantime ends the thread with the fatal result QELSRCOM_E_PORT. */

/* FLAGS bit 0: the encoder is reset, a partly encoded message and the transmission are dropped,
 * a confirmation owed is answered with QELSRCOM_E_PURGED; bit 1: the decoder is reset and its
 * data dropped. The driver's queues are purged; then the next command is taken. */
QELSRCOM_API int QelSerialCommSyncReset(QelSerialCommHandle object, uint32_t flags);
/* Applies the output word (QELSRCOM_E_OUTPUTS: bits above 0xFFFF, or a DTR or RTS code 15). */
QELSRCOM_API int QelSerialCommSyncSetOutputs(QelSerialCommHandle object, uint32_t outputs);
/* Reads the modem inputs and stores the input word (status word AND 0x0138) at *INPUTS; a change
 * is also reported as a status report. */
QELSRCOM_API int QelSerialCommSyncGetInputs(QelSerialCommHandle object, uint32_t* inputs);
/* Validates (as QelSerialCommCheckParams with the object's M) and applies the parts PARTS of
 * BLOCK. A setting the driver refuses gives its code and the stored block keeps its values. */
QELSRCOM_API int QelSerialCommSyncChangeParams(QelSerialCommHandle object, uint32_t parts,
                                               const uint8_t* block);
/* Copies the stored 119-byte block to BLOCK. */
QELSRCOM_API int QelSerialCommSyncQueryParams(QelSerialCommHandle object, uint8_t* block);
/* Stores the port's descriptor at *DESCRIPTOR. */
QELSRCOM_API int QelSerialCommSyncQueryPortHandle(QelSerialCommHandle object, int* descriptor);
/* Closes the port, opens it again by name and restores its settings, reading and line events.
 * QELSRCOM_E_MODE in adopt mode; a failure gives the system's code and leaves the port closed. */
QELSRCOM_API int QelSerialCommSyncReopenPort(QelSerialCommHandle object);

/* ---- Asynchronous calls ----
 * Each writes one command message into the command FIFO and returns QelSFifoWrite's result (its
 * codes); the object is not checked beyond being non-null (QELSRCOM_E_HANDLE). */
QELSRCOM_API int QelSerialCommAsyncReset(QelSerialCommHandle object, uint32_t flags);
QELSRCOM_API int QelSerialCommAsyncSetOutputs(QelSerialCommHandle object, uint32_t outputs);
/* Result 6 carries the input word. */
QELSRCOM_API int QelSerialCommAsyncGetInputs(QelSerialCommHandle object);
/* Result 2 carries the outcome. */
QELSRCOM_API int QelSerialCommAsyncChangeParams(QelSerialCommHandle object, uint32_t parts,
                                                const uint8_t* block);

/* ---- Little-endian fields and the callback slots of the parameter block ---- */

static inline uint32_t QelSerialCommGet32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
static inline uint16_t QelSerialCommGet16(const uint8_t* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}
static inline void QelSerialCommPut32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
static inline void QelSerialCommPut16(uint8_t* p, uint16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
/* A callback pointer: its low half in the 4-byte slot LOW, its high half at HIGH. */
static inline void QelSerialCommPutPointer(uint8_t* block, uint32_t low, uint32_t high,
                                           uintptr_t pointer) {
    uint64_t v = (uint64_t)pointer;
    QelSerialCommPut32(block + low, (uint32_t)v);
    QelSerialCommPut32(block + high, (uint32_t)(v >> 32));
}
static inline uintptr_t QelSerialCommGetPointer(const uint8_t* block, uint32_t low, uint32_t high) {
    uint64_t v = (uint64_t)QelSerialCommGet32(block + low) |
                 ((uint64_t)QelSerialCommGet32(block + high) << 32);
    return (uintptr_t)v;
}
static inline void QelSerialCommPutEncoder(uint8_t* block, QelSerialCommEncoder encoder) {
    uintptr_t p;
    memcpy(&p, &encoder, sizeof p);
    QelSerialCommPutPointer(block, QELSRCOM_PB_ENCODER, QELSRCOM_PB_ENCODER_HIGH, p);
}
static inline QelSerialCommEncoder QelSerialCommGetEncoder(const uint8_t* block) {
    uintptr_t p = QelSerialCommGetPointer(block, QELSRCOM_PB_ENCODER, QELSRCOM_PB_ENCODER_HIGH);
    QelSerialCommEncoder encoder;
    memcpy(&encoder, &p, sizeof encoder);
    return encoder;
}
static inline void QelSerialCommPutDecoder(uint8_t* block, QelSerialCommDecoder decoder) {
    uintptr_t p;
    memcpy(&p, &decoder, sizeof p);
    QelSerialCommPutPointer(block, QELSRCOM_PB_DECODER, QELSRCOM_PB_DECODER_HIGH, p);
}
static inline QelSerialCommDecoder QelSerialCommGetDecoder(const uint8_t* block) {
    uintptr_t p = QelSerialCommGetPointer(block, QELSRCOM_PB_DECODER, QELSRCOM_PB_DECODER_HIGH);
    QelSerialCommDecoder decoder;
    memcpy(&decoder, &p, sizeof decoder);
    return decoder;
}

#ifdef __cplusplus
}
#endif

#endif /* QELSRCOM_QELSRCOM_H */
