/* the user state of each demand that lost lines */
declare DemCursor cursor local fast_forward for
  SELECT DISTINCT dm_demands_id FROM deleted
open DemCursor
fetch next from DemCursor into @DemId
while @@fetch_status = 0
begin
  EXEC [dbo].[SetDemandUserStatusByDemId] @DemId
  fetch next from DemCursor into @DemId
end
close DemCursor
deallocate DemCursor
