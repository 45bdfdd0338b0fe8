CREATE FUNCTION [dbo].[ParamInPrmGroup] (@ParamId int, @PrmGroupId int)
RETURNS bit
AS
BEGIN
  declare @Result bit
  if exists (select * from DS_OUTER_RELATIONS where CHILD_ID = @ParamId and PARENT_ID = @PrmGroupId)
    set @Result = 1
  else
    set @Result = 0
  return @Result
END
