declare @ChildId int, @RelParentId int, @RelLevel int, @IsPrimary bit
declare cInsertedRelations cursor local for
  select CHILD_ID, PARENT_ID, REL_LEVEL, IS_PRIMARY from inserted
open cInsertedRelations
fetch next from cInsertedRelations into @ChildId, @RelParentId, @RelLevel, @IsPrimary
while @@FETCH_STATUS = 0
begin
  set @ParentId = null
  select top 1 @ParentId = PARENT_ID
    from DS_OUTER_RELATIONS
   where CHILD_ID = @RelParentId
     and REL_LEVEL = 0
  if @ParentId is not null
  begin
    exec up_get_id 'DS_OUTER_RELATIONS', 1, @Id out
    insert into DS_OUTER_RELATIONS (DS_OUTER_RELATIONS_ID, PARENT_ID, CHILD_ID, REL_LEVEL, IS_PRIMARY)
    values (@Id, @ParentId, @ChildId, @RelLevel + 1, @IsPrimary)
  end
  fetch next from cInsertedRelations into @ChildId, @RelParentId, @RelLevel, @IsPrimary
end
close cInsertedRelations
deallocate cInsertedRelations

if exists (select * from inserted where PARENT_ID is null)
  update DS_OUTER_DICTPARAMS set IS_TOPLEVEL = 1
    from DS_OUTER_DICTPARAMS
    inner join inserted on inserted.CHILD_ID = DS_OUTER_DICTPARAMS.DS_OUTER_DICTPARAMS_ID
   where inserted.PARENT_ID is null
