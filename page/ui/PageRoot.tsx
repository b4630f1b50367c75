import { TasksPanel } from "./tasks/TasksPanel";
import { StatusLine } from "./timer-card/StatusLine";
import { TimerCard } from "./timer-card/TimerCard";

export function PageRoot() {
  return (
    <main>
      <section>
        <TimerCard />
        <StatusLine />
      </section>
      <TasksPanel />
    </main>
  );
}
