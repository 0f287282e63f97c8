import { render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';

const invoke = vi.fn();
vi.mock('../../ipc', () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  errorText: (reason: unknown) => String(reason),
}));

const { ScheduleViewer } = await import('./ScheduleViewer');

const timeout = 'Timeout: BACnet ReadProperty timeout for schedule at 10.0.0.5:47808';

describe('ScheduleViewer', () => {
  it('shows each part that could not be read where the part would be, and the parts that were', async () => {
    invoke.mockResolvedValueOnce({
      object_instance: 5,
      weekly_schedule: [],
      schedule_default: '21.5000',
      effective_period_start: null,
      effective_period_end: null,
      object_property_references: [],
      failed_parts: [
        { part: 'weekly_schedule', reason: timeout },
        { part: 'effective_period', reason: timeout },
      ],
    });
    render(<ScheduleViewer objectInstance={5} onClose={() => {}} />);
    const week = await screen.findByText(`Weekly schedule could not be read: ${timeout}`);
    expect(week.getAttribute('data-part')).toBe('weekly-schedule');
    expect(screen.getByText(`Effective period could not be read: ${timeout}`).getAttribute('data-part')).toBe(
      'effective-period',
    );
    // Not an empty week, nor a period that is always active.
    expect(screen.queryByText('Always active')).toBeNull();
    expect(screen.getByText('21.5000')).toBeTruthy();
    expect(screen.getAllByRole('alert')).toHaveLength(2);
  });
});
