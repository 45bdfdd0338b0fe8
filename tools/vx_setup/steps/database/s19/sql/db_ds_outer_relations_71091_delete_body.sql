declare @ChildId int, @RelParentId int, @RelLevel int
declare cDeletedRelations cursor local for
  select CHILD_ID, PARENT_ID, REL_LEVEL from deleted
open cDeletedRelations
fetch next from cDeletedRelations into @ChildId, @RelParentId, @RelLevel
while @@FETCH_STATUS = 0
begin
  set @ParentId = null
  select top 1 @ParentId = PARENT_ID
    from DS_OUTER_RELATIONS
   where CHILD_ID = @RelParentId
     and REL_LEVEL = 0
  if @ParentId is not null
    delete from DS_OUTER_RELATIONS
     where CHILD_ID = @ChildId
       and PARENT_ID = @ParentId
       and REL_LEVEL = @RelLevel + 1
  fetch next from cDeletedRelations into @ChildId, @RelParentId, @RelLevel
end
close cDeletedRelations
deallocate cDeletedRelations

if exists (select * from deleted where PARENT_ID is null)
  update DS_OUTER_DICTPARAMS set IS_TOPLEVEL = 0
    from DS_OUTER_DICTPARAMS
    inner join deleted on deleted.CHILD_ID = DS_OUTER_DICTPARAMS.DS_OUTER_DICTPARAMS_ID
   where deleted.PARENT_ID is null
