import com.tarv.tarvvm.TarvVMProxy;
import java.util.Arrays;

/** Methods that the Java bridge's tests call. */
public final class Probe {
    private Probe() {}

    public static int add(int first, int second) {
        return first + second;
    }

    public static int scaled(double value, double factor) {
        return (int) Math.round(value * factor);
    }

    public static int length(String text) {
        return text.length();
    }

    public static int letter(String text, int index) {
        return text.charAt(index);
    }

    public static int sum(int[] numbers) {
        return Arrays.stream(numbers).sum();
    }

    public static int sumTimesTen(double[] numbers) {
        return (int) Math.round(Arrays.stream(numbers).sum() * 10);
    }

    /** The rows' sums, each a decimal digit of the result. */
    public static int rows(int[][] numbers) {
        int result = 0;
        for (int[] row : numbers) result = result * 10 + Arrays.stream(row).sum();
        return result;
    }

    /** The lengths of the texts, each a decimal digit. */
    public static int lengths(String[] texts) {
        int result = 0;
        for (String text : texts) result = result * 10 + text.length();
        return result;
    }

    public static int fail() {
        throw new IllegalStateException("as asked");
    }

    public static void nothing() {}

    public static long wide(long value) {
        return value * 2;
    }

    /** The JVM sends back every bucket of `from` to `to`, as it came. */
    public static int echo(int from, int to) throws Exception {
        TarvVMProxy.installListener(from, (queue, header, body) -> TarvVMProxy.putBucket(to, header, body));
        return 0;
    }

    /** Puts `count` buckets of `size` bytes on the queue, at once. */
    public static int send(int queue, int count, int size) throws Exception {
        for (int index = 0; index < count; ++index) {
            byte[] body = new byte[size];
            Arrays.fill(body, (byte) ('a' + index % 26));
            TarvVMProxy.putBucket(queue, ("n" + index).getBytes(), body);
        }
        return count;
    }

    /** Ends the JVM with SIGKILL while the call waits. */
    public static int killed() throws Exception {
        new ProcessBuilder("kill", "-9", Long.toString(ProcessHandle.current().pid())).start().waitFor();
        Thread.sleep(60_000);
        return 0;
    }

    /** Logs an error of 10,000 bytes, of which the runtime keeps the first 8,192. */
    public static int logLong() {
        TarvVMProxy.logMessage(true, "~".repeat(10000));
        return 7;
    }

    public static int napThenAdd(int millis, int value) throws Exception {
        Thread.sleep(millis);
        return value;
    }
}
