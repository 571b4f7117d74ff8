package com.tarv.tarvvm;

import java.io.BufferedInputStream;
import java.io.BufferedOutputStream;
import java.io.ByteArrayInputStream;
import java.io.DataInputStream;
import java.io.DataOutputStream;
import java.io.EOFException;
import java.io.FileDescriptor;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.lang.reflect.Array;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.net.InetAddress;
import java.net.Socket;
import java.nio.charset.StandardCharsets;
import java.util.Map;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

/**
 * The JVM's end of the runtime's Java bridge. It reads the runtime's commands from its standard input, or from the
 * loopback port given with -socket, and answers on the same way. Buckets of the dispatch queue are static method
 * calls; other Java code receives the buckets of a queue by installing a listener on it.
 */
public final class TarvVMProxy {
    public static final String VERSION = "1.0";

    /** Receives each bucket that the runtime puts into a queue that it listens to. */
    public interface BucketListener {
        void bucket(int queue, byte[] header, byte[] body) throws Exception;
    }

    private static final int CALL_WITH_REPLY = 2;
    private static final int FAILED_CALL = -1;
    private static final int MAX_WORD = 64;

    private static final Object writeLock = new Object();
    private static final Map<Integer, BucketListener> listeners = new ConcurrentHashMap<>();
    private static final ExecutorService beside = Executors.newCachedThreadPool(task -> {
        Thread thread = new Thread(task, "TarvVMProxy call");
        thread.setDaemon(true);
        return thread;
    });
    private static DataOutputStream out;
    private static boolean tracing;

    private TarvVMProxy() {}

    public static void main(String[] arguments) throws Exception {
        // The runtime checks that the connection is ours in its table of IPv4 sockets.
        System.setProperty("java.net.preferIPv4Stack", "true");
        int port = -1;
        for (int index = 0; index < arguments.length; ++index) {
            if (arguments[index].equals("-socket") && index + 1 < arguments.length) {
                port = Integer.parseInt(arguments[++index]);
            } else if (arguments[index].equals("-dbgjvmi")) {
                tracing = true;
            }
        }
        InputStream rawIn;
        OutputStream rawOut;
        if (port >= 0) {
            Socket socket = new Socket(InetAddress.getByName("127.0.0.1"), port);
            socket.setTcpNoDelay(true);
            rawIn = socket.getInputStream();
            rawOut = socket.getOutputStream();
        } else {
            rawIn = new FileInputStream(FileDescriptor.in);
            rawOut = new FileOutputStream(FileDescriptor.out);
            // What Java code prints must not mix with the commands.
            System.setOut(System.err);
        }
        DataInputStream in = new DataInputStream(new BufferedInputStream(rawIn, 1 << 16));
        out = new DataOutputStream(new BufferedOutputStream(rawOut, 1 << 16));
        synchronized (writeLock) {
            writeText(VERSION);
            out.flush();
        }
        try {
            serve(in);
        } catch (EOFException end) {
            // the runtime has gone
        }
        System.exit(0);
    }

    /** Sends a bucket to a queue of the runtime. */
    public static void putBucket(int queue, byte[] header, byte[] body) throws IOException {
        synchronized (writeLock) {
            writeText("putBucket");
            out.writeInt(queue);
            out.writeInt(header.length);
            out.writeInt(body.length);
            out.write(header);
            out.write(body);
            out.flush();
        }
    }

    /** Makes the JVM the listener of a queue: the runtime sends each of its buckets to `listener`. */
    public static void installListener(int queue, BucketListener listener) throws IOException {
        listeners.put(queue, listener);
        synchronized (writeLock) {
            writeText("installListener");
            out.writeInt(queue);
            out.flush();
        }
    }

    /** An error goes to the runtime's log; any other text to its Java trace. */
    public static void logMessage(boolean error, String text) {
        byte[] bytes = text.getBytes(StandardCharsets.ISO_8859_1);
        try {
            synchronized (writeLock) {
                writeText("logMessage");
                out.writeInt(error ? 1 : 0);
                out.writeInt(bytes.length);
                out.write(bytes);
                out.flush();
            }
        } catch (IOException lost) {
            // nobody is left to tell
        }
    }

    private static void trace(String text) {
        if (tracing) logMessage(false, text + "\n");
    }

    private static void writeText(String text) throws IOException {
        byte[] bytes = text.getBytes(StandardCharsets.ISO_8859_1);
        out.writeInt(bytes.length);
        out.write(bytes);
    }

    private static byte[] readBytes(DataInputStream in, int length) throws IOException {
        if (length < 0) throw new IOException("negative length " + length);
        byte[] bytes = new byte[length];
        in.readFully(bytes);
        return bytes;
    }

    private static String readText(DataInputStream in) throws IOException {
        return new String(readBytes(in, in.readInt()), StandardCharsets.ISO_8859_1);
    }

    private static void serve(DataInputStream in) throws Exception {
        for (;;) {
            int length = in.readInt();
            if (length < 0 || length > MAX_WORD) throw new IOException("command word of " + length + " bytes");
            String word = new String(readBytes(in, length), StandardCharsets.ISO_8859_1);
            switch (word) {
                case "startDispatchMethodListener" -> installListener(in.readInt(), TarvVMProxy::dispatch);
                case "addQueue" -> trace("addQueue " + in.readInt());
                case "removeQueue" -> listeners.remove(in.readInt());
                case "putBucket" -> {
                    int queue = in.readInt();
                    int headerLength = in.readInt();
                    int bodyLength = in.readInt();
                    byte[] header = readBytes(in, headerLength);
                    deliver(queue, header, readBytes(in, bodyLength));
                }
                case "stop" -> {
                    return;
                }
                default -> throw new IOException("unknown command " + word);
            }
        }
    }

    private static void deliver(int queue, byte[] header, byte[] body) {
        BucketListener listener = listeners.get(queue);
        if (listener == null) {
            logMessage(true, "TarvVMProxy: a bucket for queue " + queue + ", which has no listener");
            return;
        }
        try {
            listener.bucket(queue, header, body);
        } catch (Exception failure) {
            logMessage(true, "TarvVMProxy: the listener of queue " + queue + " failed: " + failure);
        }
    }

    /** A call: kind, for a reply its queue, process and synchronous flag, class, method and arguments. */
    private static void dispatch(int queue, byte[] header, byte[] body) throws IOException {
        DataInputStream message = new DataInputStream(new ByteArrayInputStream(body));
        int kind = message.readUnsignedByte();
        boolean replies = kind == CALL_WITH_REPLY;
        int replyQueue = replies ? message.readInt() : 0;
        long process = replies ? message.readLong() : 0;
        boolean synchronous = !replies || message.readUnsignedByte() != 0;
        Runnable call;
        try {
            String className = readText(message);
            String methodName = readText(message);
            Object[] arguments = new Object[message.readUnsignedByte()];
            for (int index = 0; index < arguments.length; ++index) arguments[index] = readArgument(message);
            call = () -> finish(kind, replyQueue, process, run(className, methodName, arguments));
        } catch (IOException malformed) {
            logMessage(true, "TarvVMProxy: a malformed method call: " + malformed);
            call = () -> finish(kind, replyQueue, process, FAILED_CALL);
        }
        if (synchronous) {
            call.run();
        } else {
            beside.execute(call);
        }
    }

    private static void finish(int kind, int replyQueue, long process, int result) {
        if (kind != CALL_WITH_REPLY) return;
        try {
            putBucket(replyQueue, ("TarvVMProxy:" + process).getBytes(StandardCharsets.ISO_8859_1),
                    Integer.toString(result).getBytes(StandardCharsets.ISO_8859_1));
        } catch (IOException lost) {
            // the runtime has gone
        }
    }

    private static int run(String className, String methodName, Object[] arguments) {
        String name = className + "." + methodName;
        try {
            Class<?> type = Class.forName(className, true, Thread.currentThread().getContextClassLoader());
            IllegalArgumentException mismatch = null;
            for (Method method : type.getMethods()) {
                if (!method.getName().equals(methodName) || !Modifier.isStatic(method.getModifiers())
                        || method.getParameterCount() != arguments.length) {
                    continue;
                }
                try {
                    return resultOf(method.invoke(null, arguments));
                } catch (IllegalArgumentException other) {
                    mismatch = other;
                }
            }
            logMessage(true, "TarvVMProxy: no public static method " + name + " takes " + arguments.length
                    + " such arguments" + (mismatch == null ? "" : ": " + mismatch.getMessage()));
        } catch (InvocationTargetException thrown) {
            logMessage(true, "TarvVMProxy: " + name + " threw " + thrown.getCause());
        } catch (ReflectiveOperationException | LinkageError failure) {
            logMessage(true, "TarvVMProxy: " + name + ": " + failure);
        } catch (RuntimeException failure) {
            logMessage(true, "TarvVMProxy: " + name + ": " + failure);
        }
        return FAILED_CALL;
    }

    private static int resultOf(Object value) {
        if (value instanceof Number number) return number.intValue();
        if (value instanceof Boolean truth) return truth ? 1 : 0;
        if (value instanceof Character character) return character;
        return 0;
    }

    /** A type letter, the number of dimension values, those values, and the data. */
    private static Object readArgument(DataInputStream in) throws IOException {
        int type = in.readUnsignedByte();
        int[] dimensions = new int[in.readUnsignedByte()];
        if (type == 's' && dimensions.length == 1) return readText(in);
        for (int level = 0; level < dimensions.length; ++level) {
            dimensions[level] = in.readInt();
            if (dimensions[level] < 0) throw new IOException("negative dimension");
        }
        switch (type) {
            case 'l':
                if (dimensions.length == 0) return in.readInt();
                return fill(Array.newInstance(int.class, dimensions), dimensions, 0, () -> in.readInt());
            case 'd':
                if (dimensions.length == 0) return in.readDouble();
                return fill(Array.newInstance(double.class, dimensions), dimensions, 0, () -> in.readDouble());
            case 's': {
                if (dimensions.length == 0) throw new IOException("a string without its length");
                int length = dimensions[dimensions.length - 1];
                int[] outer = java.util.Arrays.copyOf(dimensions, dimensions.length - 1);
                // Elements come as they are stored, filled with blanks or NULs; they go to Java as plain ones do.
                return fill(Array.newInstance(String.class, outer), outer, 0, () -> {
                    String text = new String(readBytes(in, length), StandardCharsets.ISO_8859_1);
                    int end = text.indexOf('\0');
                    return (end < 0 ? text : text.substring(0, end)).stripTrailing();
                });
            }
            default:
                throw new IOException("an argument of type " + type);
        }
    }

    private interface Element {
        Object next() throws IOException;
    }

    /** Fills an array in storage order, the last dimension innermost. */
    private static Object fill(Object array, int[] dimensions, int level, Element element) throws IOException {
        for (int index = 0; index < dimensions[level]; ++index) {
            if (level + 1 == dimensions.length) {
                Array.set(array, index, element.next());
            } else {
                fill(Array.get(array, index), dimensions, level + 1, element);
            }
        }
        return array;
    }
}
